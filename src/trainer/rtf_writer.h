#pragma once

#include <QByteArray>

class QTextDocument;

// Writes a QTextDocument as the rich text stored for translations: a Windows-1251 document
// (\ansicpg1251) with a font table of the families used (charset 204) and a colour table,
// paragraphs as \par, line breaks as \line, bold, italic, underline, size and colour runs.
// Characters that Windows-1251 has are written as \'hh, all others as \uN with a "?" fallback.
class RtfWriter {
public:
    static QByteArray write(const QTextDocument& doc);
};
