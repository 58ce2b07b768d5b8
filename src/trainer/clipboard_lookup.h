#pragma once

#include <QString>
#include <QStringList>

// The key a copied text is looked up by: lower case, without leading and trailing blanks and
// control characters.
QString clipboardKey(const QString& copied);

// The English stems tried after the key itself, in order: without a final "s", without a
// final "d", without a final "ed" (each only when the key has that ending).
QStringList englishStems(const QString& key);
