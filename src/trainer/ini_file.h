#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A per-user initialisation file with the rules of the Windows profile functions: "[section]"
// lines open sections, "key=value" lines follow; section and key names match without regard to
// case; blanks around names and values do not count; a missing key gives the caller's default;
// lines end with CR LF. Text is stored by the 8-bit rule (Windows-1251 when it fits, UTF-8
// otherwise).
//
// Every write goes to the disk at once, so values written before a failure stay in the file.
class IniFile {
public:
    // Opens `path`; a missing file reads as empty and is created by the first write.
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // Decimal (or "0x"/"$" hexadecimal) integers; anything else gives `fallback`.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // Read as an integer, any non-zero value being true.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    // Throw std::runtime_error when the file cannot be written.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    QStringList sections() const;

private:
    struct Line {
        QString text;        // as read, without the line end
        QString section;     // the section it belongs to ("" before the first one)
    };

    void load();
    void save() const;
    // Index of the line holding `key` in `section`, or -1.
    int findKey(const QString& section, const QString& key) const;
    static bool isSectionLine(const QString& line, QString* name);
    static bool splitKeyLine(const QString& line, QString* key, QString* value);

    QString path_;
    std::vector<Line> lines_;
};
