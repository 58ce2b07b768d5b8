/*
 * Copies words between a word table and a dictionary with the same layout: all missing keys in one
 * direction, one entry in the other.
 */
#include "trainer/word_transfer.h"

#include "engine/access/table.h"

void saveWordsIntoDictionary(engine::Table& words, engine::Table& dictionary,
                             const std::function<QString()>& shownWord)
{
    words.savePosition();
    for (words.first(); !words.eof(); words.next()) {
        // The key comes from shownWord on each record instead of the Word field, so it relies on
        // that callback showing the record the walk is on.
        const std::string key = shownWord().toStdString();
        if (!dictionary.seekKey({key}))
            dictionary.insertValues({key, words.fieldNamed("transl").asString()});
    }
    words.restorePosition();
}

std::optional<QString> copyEntryIntoWordFile(engine::Table& dictionary, engine::Table& words, int exercise)
{
    if (!words.active())
        return QStringLiteral("Отворете база данни или създайте нова!");
    if (exercise != 0)
        return QStringLiteral("Възможно само в упражнение \"Запомняне\"!");
    // Values go in field order: word first, then the translation as stored.
    words.insertValues({dictionary.fieldNamed("word").asString(), dictionary.fieldNamed("transl").asString()});
    return std::nullopt;
}
