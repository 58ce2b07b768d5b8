/*
 * Judges typed answers. trimAnswer strips blanks and control characters; judgePart tries each
 * occurrence of the lowered part in the lowered expected text until one has no letter on either
 * side; maskTranslation cuts out the bracketed transcription and puts "~" for the word.
 */
#include "trainer/answer_judge.h"

namespace {

// Blanks and control characters, as the answer field's trimming removes them.
bool isTrimmed(QChar c)
{
    // Covers every code unit up to U+0020, that is the space and C0 controls; a non-breaking space
    // is kept.
    return c.unicode() <= u' ';
}

QString trimAnswer(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

QStringList splitAnswer(const QString& text, QChar separator)
{
    return text.split(separator, Qt::KeepEmptyParts);
}

bool judgePart(const QString& part, const QString& expected)
{
    const QString key = trimAnswer(part).toLower();
    if (key.isEmpty())
        return false;
    const QString text = expected.toLower();
    // Each search resumes one past the last hit, so every occurrence is tried: for "at" in "cat,
    // at" the hit at 1 follows "c", the hit at 5 passes.
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const bool letterBefore = at > 0 && text[at - 1].isLetter();
        const qsizetype end = at + key.size();
        // Only letters block a match; digits and punctuation beside the part do not.
        const bool letterAfter = end < text.size() && text[end].isLetter();
        if (!letterBefore && !letterAfter)
            return true;
    }
    return false;
}

QString maskTranslation(const QString& translation, const QString& word)
{
    QString result = translation;
    // The first "]" decides and the "[" taken is the last one before it: "a [x] b [y]" becomes "a
    // b [y]".
    const qsizetype close = translation.indexOf(u']');
    if (close >= 0) {
        const qsizetype open = translation.lastIndexOf(u'[', close);
        if (open >= 0)
            result = translation.left(open) + translation.mid(close + 1);
    } else if (const qsizetype open = translation.lastIndexOf(u'['); open >= 0) {
        // Reached only when there is no "]": "a [b" becomes "a ".
        result = translation.left(open);
    }
    if (!word.isEmpty())
        result.replace(word, QStringLiteral("~"), Qt::CaseInsensitive);
    return result;
}
