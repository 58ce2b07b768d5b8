/*
 * Drives the dictionary table's seekKey and seekNearest with keys from clipboardKey, turned into
 * UTF-8 by toStdString.
 */
#include "trainer/dictionary_search.h"

#include "engine/access/table.h"
#include "trainer/clipboard_lookup.h"

namespace {

bool seek(engine::Table& dictionary, const QString& key)
{
    // The key is passed as a one-element brace list, matching a single-field index.
    return dictionary.seekKey({key.toStdString()});
}

} // namespace

void searchAsTyped(engine::Table& dictionary, const QString& searchText)
{
    const QString key = clipboardKey(searchText);
    if (!seek(dictionary, key))
        dictionary.seekNearest({key.toStdString()});
}

CopiedTextLookup lookUpCopiedText(engine::Table& dictionary, const QString& copied)
{
    const QString key = clipboardKey(copied);
    if (seek(dictionary, key))
        return CopiedTextLookup::Found;
    // The empty key is tested only after the exact seek, so an empty headword can still be Found.
    if (key.isEmpty())
        return CopiedTextLookup::Nothing;
    // For "Walked" the key is "walked" and the stems are tried as "walke", then "walk"; the first
    // stem found wins.
    for (const QString& stem : englishStems(key)) {
        if (seek(dictionary, stem))
            return CopiedTextLookup::Found;
    }
    dictionary.seekNearest({key.toStdString()});
    return CopiedTextLookup::Nearest;
}
