#pragma once

#include <QString>
#include <QStringList>

// The recognition grammar of the pronunciation exercise: one phrase per word of the word file,
// in table order, empty words left out. Lines end with CR LF; the file is stored by the 8-bit
// rule.
//
// Words are escaped for the markup ("&", "<", ">"), so that a word such as "R&B" keeps the
// file readable for the recognizer instead of silently disabling the whole grammar.
QString grammarText(const QStringList& words);

// Writes grammarText(words) to `path`. Throws std::runtime_error when the file cannot be written.
void writeGrammarFile(const QString& path, const QStringList& words);
