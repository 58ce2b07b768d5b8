#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// A command grammar as read from a grammar file: rules of alternative phrases. Only the subset
// the trainer writes is understood: rules of phrases, optionally grouped in a list.
struct GrammarRule {
    QString name;
    int id = 0;            // from the file's <DEFINE> section; 0 when the rule names no id
    bool topLevel = false; // only top-level rules can be activated
    QStringList phrases;   // as written, blanks trimmed; never empty strings
};

struct GrammarDefinition {
    std::vector<GrammarRule> rules;
};

// Parses the text of a grammar file:
//   <GRAMMAR> <DEFINE> <ID NAME="RID_start" VAL="1"/> </DEFINE>
//     <RULE NAME="start" ID="RID_start" TOPLEVEL="ACTIVE"> <L> <P>word</P> … </L> </RULE>
//   </GRAMMAR>
// Element and attribute names are case-insensitive. Throws PlatformError for text that is not
// well-formed markup (a word with "<" or "&" makes it so), another root element, an element
// outside that subset, a rule id that the <DEFINE> section does not define, or no phrase at all.
GrammarDefinition parseGrammar(const QString& text);

// Reads and parses the grammar file at `path`; its bytes follow the 8-bit text rule. Throws
// PlatformError when the file cannot be read or does not parse.
GrammarDefinition readGrammarFile(const QString& path);

} // namespace platform
