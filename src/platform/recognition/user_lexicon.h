#pragma once

#include <QString>

#include <map>
#include <string>

namespace platform {

// The user's own words and their pronunciations for the recognizer, kept in a text file (UTF-8,
// one "word<TAB>PHONES" line per word, phones in ARPAbet). Words are held in lower case.
class UserLexicon {
public:
    // Reads the file at `path` when it exists; a missing file is an empty lexicon. Lines that do
    // not parse are skipped.
    explicit UserLexicon(QString path);

    const QString& path() const { return path_; }

    // Words with their phones, sorted by word.
    const std::map<std::string, std::string>& entries() const { return entries_; }

    // Adds or replaces `word` (trimmed, lower-cased) with `phones` (upper-cased, blanks
    // normalised). Throws PlatformError for an empty word, a word with blanks, or phones that are
    // empty or not all ARPAbet phones.
    void add(const QString& word, const QString& phones);

    // Removes `word`; returns false when it was not there.
    bool remove(const QString& word);

    // Writes the file, creating its folder. Throws PlatformError when it cannot be written.
    void save() const;

private:
    QString path_;
    std::map<std::string, std::string> entries_;
};

} // namespace platform
