#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What a set of phrases needs from the recognizer: each phrase as a sequence of dictionary
// words, pronunciations for the words the dictionary lacks, the JSGF grammar of the phrases, and
// the way back from a recognised word sequence to the phrase as written. Phrases are matched
// without regard to case; punctuation around words is dropped. A word whose spelling the grammar
// syntax cannot carry ("x&y") gets an internal dictionary name; a phrase with a word that has no
// pronunciation at all is left out.
class PhraseVocabulary {
public:
    using Known = std::function<bool(const std::string& word)>;
    using Pronounce = std::function<std::string(const std::string& word)>;

    PhraseVocabulary(const QStringList& phrases, const Known& known, const Pronounce& pronounce);

    // Words to add to the dictionary: (name, ARPAbet phones), each once.
    const std::vector<std::pair<std::string, std::string>>& newWords() const { return newWords_; }

    // True when no phrase could be kept.
    bool isEmpty() const { return sequences_.empty(); }

    // Phrases that were left out, as written.
    const QStringList& leftOut() const { return leftOut_; }

    // A JSGF grammar whose public rule <start> accepts exactly the kept phrases.
    std::string jsgf() const;

    // The phrase as written for the recognised word sequence `hypothesis` (blank-separated
    // dictionary names); the hypothesis itself when no phrase matches.
    QString phraseFor(const std::string& hypothesis) const;

private:
    std::vector<std::string> sequences_;    // dictionary names joined by blanks, one per kept phrase
    QHash<QString, QString> phraseBySequence_;
    std::vector<std::pair<std::string, std::string>> newWords_;
    QStringList leftOut_;
};

} // namespace platform
