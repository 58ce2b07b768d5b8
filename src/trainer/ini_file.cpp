/*
 * Keeps the file as a list of lines, each tagged with its section, so a write can change or insert
 * one line while every other line, comment and blank line stays as read. The constructor fills the
 * list once through load. Readers search it with findKey, and each write edits the list and then
 * saves the whole of it through QSaveFile, which replaces the file only after a complete write.
 */
#include "trainer/ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "engine/core/text_codec.h"

IniFile::IniFile(QString path) : path_(std::move(path))
{
    load();
}

void IniFile::load()
{
    QFile f(path_);
    // A file that cannot be opened leaves the list empty, which reads as a file with no keys.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    const std::string text = engine::decode8bit(std::string_view(bytes.constData(), bytes.size()));
    QString current;
    for (QString line : QString::fromStdString(text).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        QString name;
        // A section line is tagged with its own name, so it counts as part of the section it
        // opens.
        if (isSectionLine(line, &name))
            current = name;
        lines_.push_back({line, current});
    }
    // A final line end leaves an empty last piece that is not a line of the file.
    if (!lines_.empty() && lines_.back().text.isEmpty())
        lines_.pop_back();
}

void IniFile::save() const
{
    QString text;
    for (const auto& l : lines_)
        text += l.text + "\r\n";
    const std::string stored = engine::encode8bit(text.toStdString());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(stored.data(), static_cast<qint64>(stored.size())) != static_cast<qint64>(stored.size()) ||
        !f.commit())
        throw std::runtime_error("Cannot write the settings file " + path_.toStdString());
}

bool IniFile::isSectionLine(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith('['))
        return false;
    const int close = t.indexOf(']');
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::splitKeyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('['))
        return false;
    const int eq = t.indexOf('=');
    // A line with no '=' or one that starts with it, such as "=5", holds no key.
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

int IniFile::findKey(const QString& section, const QString& key) const
{
    // Returns the first matching line, so a duplicated key reads as its first value.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].section.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        QString k, v;
        if (splitKeyLine(lines_[i].text, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return fallback;
    QString k, v;
    splitKeyLine(lines_[i].text, &k, &v);
    // Values in matching quotes are read without them, as the profile functions do.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    const QString v = readString(section, key, QString());
    bool ok = false;
    int n = 0;
    // "0x1F" and "$1F" both give 31; "12abc", an empty value or a missing key gives fallback.
    if (v.startsWith("0x", Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    else if (v.startsWith('$'))
        n = v.mid(1).toInt(&ok, 16);
    else
        n = v.toInt(&ok, 10);
    return ok ? n : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const
{
    // The fallback is passed as 1 or 0, so a missing or unreadable value returns it unchanged.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + "=" + value;
    if (const int i = findKey(section, key); i >= 0) {
        // The key keeps the spelling it has in the file.
        QString stored, old;
        splitKeyLine(lines_[i].text, &stored, &old);
        lines_[i].text = stored + "=" + value;
    } else {
        // After the last line of the section, or a new section at the end of the file.
        int last = -1;
        for (std::size_t j = 0; j < lines_.size(); ++j)
            if (lines_[j].section.compare(section, Qt::CaseInsensitive) == 0) {
                QString name;
                // Blank lines are skipped, so the new key goes right after the section's last
                // content line and before any blank lines that separate it from the next section:
                // with lines "[A]", "x=1", "" the new key follows "x=1".
                if (!lines_[j].text.trimmed().isEmpty() || isSectionLine(lines_[j].text, &name))
                    last = static_cast<int>(j);
            }
        if (last < 0) {
            // A blank line separates the new section from a non-blank end of the file.
            if (!lines_.empty() && !lines_.back().text.trimmed().isEmpty())
                lines_.push_back({QString(), lines_.back().section});
            lines_.push_back({"[" + section + "]", section});
            lines_.push_back({line, section});
        } else {
            lines_.insert(lines_.begin() + last + 1, Line{line, lines_[last].section});
        }
    }
    // The whole file is saved on every write, even when the value has not changed.
    save();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto& l : lines_) {
        QString name;
        // Each name is listed once, spelled as it first appears.
        if (isSectionLine(l.text, &name) && !out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}
