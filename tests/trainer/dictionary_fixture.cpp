/*
 * Builds dictionary database files in a storage provider and opens them the way the dictionary
 * window does. createDictionaryFile closes its table and database when done, so OpenDictionary can
 * then open the same file from the same provider.
 */
#include "dictionary_fixture.h"

#include "trainer/word_table_schema.h"

void createDictionaryFile(engine::StorageProvider& provider, const std::string& fileName, const Entries& entries)
{
    // The database name set here is how the table finds its database.
    engine::Database db("FixtureDatabase", provider);
    db.setDatabaseName("dictionary fixture");
    db.setDatabaseFileName(fileName);
    db.createDatabaseFile();
    engine::Table table("FixtureTable");
    table.setDatabaseName("dictionary fixture");
    table.setTableName("dictionary");
    table.fieldDefs = wordTableFields();
    table.indexDefs = {dictionaryWordIndex()};
    // Field and index definitions must be in place before createTable; the table is opened to
    // insert and closed before the database.
    table.createTable();
    table.open();
    for (const auto& [word, translation] : entries)
        table.insertValues({word, translation});
    table.close();
    db.close();
}

OpenDictionary::OpenDictionary(engine::StorageProvider& provider, const std::string& fileName)
    : database("Database2", provider)
{
    database.setDatabaseFileName(fileName);
    database.setDatabaseName("diction");
    table.setDatabaseName("diction");
    table.setTableName("dictionary");
    // With the index "word" set before opening, first() and next() walk the records in headword
    // order.
    table.setIndexName("word");
    database.open();
    table.open();
}

OpenDictionary::~OpenDictionary()
{
    // The table is closed before the database it belongs to.
    table.close();
    database.close();
}

std::string OpenDictionary::headword()
{
    return table.fieldNamed("word").asString();
}

Entries OpenDictionary::entries()
{
    Entries out;
    // The walk moves the table's cursor and leaves it past the last record.
    for (table.first(); !table.eof(); table.next())
        out.emplace_back(headword(), table.fieldNamed("transl").asString());
    return out;
}
