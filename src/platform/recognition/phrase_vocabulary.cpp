/*
 * Turns written phrases into the word sequences, new dictionary entries and JSGF text the
 * recognizer needs, and keeps a map back from each sequence to its phrase. The constructor does
 * all the work in one pass, calling `known` on a word's dictionary name and `pronounce` on its
 * spelling only the first time that spelling appears. jsgf and phraseFor only read the results.
 */
#include "platform/recognition/phrase_vocabulary.h"

#include <map>

namespace platform {

namespace {

// Characters a JSGF token may hold unquoted and a dictionary word may be named with.
bool isPlainWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '\'' || c == '-' || c == '.' || c == '_';
}

// Dictionary name of a spelling the grammar syntax cannot carry: the same for the same
// spelling, so that it is added to the dictionary once.
std::string internalName(const std::string& spelling)
{
    // Each byte becomes two lowercase hex digits after a fixed prefix, so "x&y" gives the prefix
    // plus "782679", a name of plain characters only.
    static const char* const hex = "0123456789abcdef";
    std::string name = "vokabo_";
    for (unsigned char c : spelling) {
        name += hex[c >> 4];
        name += hex[c & 15];
    }
    return name;
}

QString stripPunctuation(QString word)
{
    // Only the ends are trimmed: "(hello)," becomes "hello" while "x&y" keeps its inner "&". A
    // word of only punctuation becomes empty and is skipped.
    while (!word.isEmpty() && !word.front().isLetterOrNumber())
        word.remove(0, 1);
    while (!word.isEmpty() && !word.back().isLetterOrNumber())
        word.chop(1);
    return word;
}

} // namespace

PhraseVocabulary::PhraseVocabulary(const QStringList& phrases, const Known& known, const Pronounce& pronounce)
{
    std::map<std::string, std::string> nameOf; // spelling → dictionary name
    for (const QString& phrase : phrases) {
        std::string sequence;
        bool usable = true;
        for (const QString& rawWord : phrase.toLower().split(' ', Qt::SkipEmptyParts)) {
            const QString word = stripPunctuation(rawWord);
            if (word.isEmpty())
                continue;
            const std::string spelling = word.toStdString();
            auto it = nameOf.find(spelling);
            if (it == nameOf.end()) {
                const bool plain = std::all_of(word.begin(), word.end(), isPlainWordChar);
                std::string name = plain ? spelling : internalName(spelling);
                if (!known(name)) {
                    const std::string phones = pronounce(spelling);
                    // An empty name is cached for an unpronounceable spelling, so every later
                    // phrase with it is left out without asking again.
                    if (phones.empty())
                        name.clear();
                    else
                        newWords_.emplace_back(name, phones);
                }
                it = nameOf.emplace(spelling, name).first;
            }
            if (it->second.empty()) {
                usable = false;
                break;
            }
            sequence += (sequence.empty() ? "" : " ") + it->second;
        }
        if (!usable || sequence.empty()) {
            leftOut_.append(phrase);
            continue;
        }
        const QString key = QString::fromStdString(sequence);
        // Phrases that reduce to the same sequence, like "Open file!" and "open file", are kept
        // once with the first spelling. The later one is neither kept nor listed as left out.
        if (!phraseBySequence_.contains(key)) {
            phraseBySequence_.insert(key, phrase);
            sequences_.push_back(sequence);
        }
    }
}

std::string PhraseVocabulary::jsgf() const
{
    std::string out = "#JSGF V1.0;\ngrammar vokabo;\npublic <start> = ";
    for (size_t i = 0; i < sequences_.size(); ++i) {
        if (i > 0)
            out += "\n    | ";
        // Two sequences give "public <start> = ( open file )\n    | ( close );".
        out += "( " + sequences_[i] + " )";
    }
    return out + ";\n";
}

QString PhraseVocabulary::phraseFor(const std::string& hypothesis) const
{
    const QString key = QString::fromStdString(hypothesis);
    return phraseBySequence_.value(key, key);
}

} // namespace platform
