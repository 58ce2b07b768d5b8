/*
 * Reads, edits and writes the user lexicon. Each word is trimmed and lower-cased, and each
 * pronunciation goes through normalisedPhones, both on reading and in add, so the map and the file
 * hold the same form. save writes the whole map through QSaveFile.
 */
#include "platform/recognition/user_lexicon.h"

#include "platform/platform_error.h"
#include "platform/speech/phoneme_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace platform {

namespace {

// Normalised phones, or empty when any is not an ARPAbet phone.
std::string normalisedPhones(const QString& phones)
{
    std::string out;
    // Example: " ah  b " is upper-cased and split into "AH" and "B", which gives "AH B".
    for (const QString& p : phones.toUpper().split(' ', Qt::SkipEmptyParts)) {
        const std::string phone = p.toStdString();
        // isArpabetPhone accepts SIL, but it is refused here, so a pronunciation cannot contain
        // silence.
        if (!isArpabetPhone(phone) || phone == "SIL")
            return {};
        out += (out.empty() ? "" : " ") + phone;
    }
    return out;
}

} // namespace

UserLexicon::UserLexicon(QString path) : path_(std::move(path))
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        const QStringList parts = QString::fromUtf8(file.readLine()).trimmed().split('\t');
        // A line needs exactly one tab, so "a\tb\tc" is skipped.
        if (parts.size() != 2)
            continue;
        const QString word = parts[0].trimmed().toLower();
        const std::string phones = normalisedPhones(parts[1]);
        // Bad lines are dropped without an error. If a word appears twice, the later line wins.
        if (!word.isEmpty() && !word.contains(' ') && !phones.empty())
            entries_[word.toStdString()] = phones;
    }
}

void UserLexicon::add(const QString& word, const QString& phones)
{
    const QString w = word.trimmed().toLower();
    if (w.isEmpty() || w.contains(' ') || w.contains('\t'))
        throw PlatformError("Lexicon: \"" + word.toStdString() + "\" is not a single word");
    const std::string p = normalisedPhones(phones);
    if (p.empty())
        throw PlatformError("Lexicon: \"" + phones.toStdString() + "\" is not a pronunciation in ARPAbet phones");
    entries_[w.toStdString()] = p;
}

bool UserLexicon::remove(const QString& word)
{
    // The word is normalised the same way add does it, so " Foo " removes "foo".
    return entries_.erase(word.trimmed().toLower().toStdString()) > 0;
}

void UserLexicon::save() const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed write leaves the old file in place.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw PlatformError("Lexicon: cannot write " + path_.toStdString());
    for (const auto& [word, phones] : entries_)
        file.write((word + "\t" + phones + "\n").c_str());
    if (!file.commit())
        throw PlatformError("Lexicon: cannot write " + path_.toStdString());
}

} // namespace platform
