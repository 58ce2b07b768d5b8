/*
 * Builds a word file in a given storage provider: it creates the database file, then a table with
 * the word-table fields, and inserts the pairs in order before closing both.
 */
#include "word_file_fixture.h"

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "trainer/word_table_schema.h"

void createWordFile(engine::StorageProvider& provider, const std::string& fileName, const std::string& tableName,
                    const std::vector<std::pair<std::string, std::string>>& words)
{
    engine::Database db("FixtureDatabase", provider);
    // The table below finds this database through the shared name "fixture".
    db.setDatabaseName("fixture");
    db.setDatabaseFileName(fileName);
    db.createDatabaseFile();
    engine::Table table("FixtureTable");
    table.setDatabaseName("fixture");
    table.setTableName(tableName);
    table.fieldDefs = wordTableFields();
    table.createTable();
    table.open();
    for (const auto& [word, translation] : words)
        table.insertValues({word, translation});
    table.close();
    db.close();
}
