#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace engine {
class Table;
}

// Moving words between a word file and a dictionary. Both tables have the word-table schema:
// the word first, the translation (rich text as stored) second.

// Adds every word of `words` that `dictionary` lacks, with its translation; words the
// dictionary holds already keep their entries. `shownWord` gives the current word as the
// word view shows it, unchanged in case and blanks; it is the key searched and stored.
// `words` is walked from its first record and put back on the record it was on. Throws the
// tables' errors; after a failure the word file stays where the walk stopped.
void saveWordsIntoDictionary(engine::Table& words, engine::Table& dictionary,
                             const std::function<QString()>& shownWord);

// Copies the current entry of `dictionary` into the word file `words` when a word file is
// open and `exercise` is 0 ("Запомняне"). Returns the message to show instead:
// "Отворете база данни или създайте нова!" without a word file, "Възможно само в упражнение
// "Запомняне"!" in another exercise. An entry the word table refuses (a duplicate under a
// unique index) is dropped without a message. Throws the tables' errors.
std::optional<QString> copyEntryIntoWordFile(engine::Table& dictionary, engine::Table& words, int exercise);
