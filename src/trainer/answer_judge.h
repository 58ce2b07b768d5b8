#pragma once

#include <QString>
#include <QStringList>

// Judging typed answers: an answer is split at commas and each part must occur in the
// expected text as a whole word, ignoring letter case.

// The parts of `text` between `separator`s, in order: n separators give n + 1 parts, so an
// empty text gives one empty part and a trailing separator a last empty part.
QStringList splitAnswer(const QString& text, QChar separator = u',');

// True when `part`, trimmed of blanks and control characters, is not empty and occurs in
// `expected` as a whole word: no letter touches it on either side. Both sides are compared in
// lower case. Every Unicode letter counts as a letter.
bool judgePart(const QString& part, const QString& expected);

// The translation without its first bracketed part (the transcription) and with every
// occurrence of `word` replaced by "~", ignoring case: "house [haus] къща, дом; my house"
// for "house" gives "~  къща, дом; my ~". A "[" without a closing "]" cuts off the rest; a
// "]" before any "[" leaves the text as it is.
QString maskTranslation(const QString& translation, const QString& word);
