#pragma once

#include <QString>

namespace engine {
class Table;
}

// The searches of the dictionary window in an open dictionary table whose active index is
// "word". Keys are lowered and trimmed (clipboardKey); headwords compare case-sensitively, so
// only headwords stored in lower case are found exactly.

// Search as the user types: the headword equal to the key, else the first headword not less
// than it (the last one when all are less). An empty key lands on the first headword.
// Throws the table's errors (a closed table: "Cannot perform this operation on a closed
// dataset").
void searchAsTyped(engine::Table& dictionary, const QString& searchText);

enum class CopiedTextLookup {
    Found,      // the key or one of its English stems is a headword, now current
    Nearest,    // no match: the nearest headword is current
    Nothing,    // an empty key that is no headword: the current entry stays
};

// Looks up a copied text: the key itself, then its English stems ("s", "d", "ed" cut off, in
// that order), else the nearest headword. Throws the table's errors.
CopiedTextLookup lookUpCopiedText(engine::Table& dictionary, const QString& copied);
