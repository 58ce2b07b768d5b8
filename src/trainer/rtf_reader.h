#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads the rich text of a translation into a QTextDocument: groups, the font and colour
// tables, \b \i \ul \fs \cf \f \par \line \tab, \'hh in the code page of the current font's
// charset (the document's \ansicpg otherwise), and \uN with its \ucN fallback. Unknown control
// words and ignorable destinations are skipped, never fatal. Bytes that do not start with
// "{\rtf" are taken as plain text by the 8-bit rule.
class RtfReader {
public:
    // Replaces the content of `doc` with `rtf`.
    static void read(const QByteArray& rtf, QTextDocument& doc);

    // The text a reader sees: paragraphs joined by "\n".
    static QString plainText(const QByteArray& rtf);

    static bool isRtf(const QByteArray& bytes);
};
