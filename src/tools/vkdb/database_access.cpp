/*
 * Wraps the engine's database object on one disk file for the commands that read and write tables.
 * The constructor sets the file name, the database name and the password. open, openTable and
 * tableStorage each open the file first. Table objects reach the database through the shared name
 * "vkdb", and the destructor closes the database object.
 */
#include "tools/vkdb/database_access.h"

#include <stdexcept>

namespace vkdb {

namespace {

constexpr const char* kDatabaseName = "vkdb";

} // namespace

// db_ is constructed with provider_, so provider_ has to be declared before db_ in order to exist
// by then.
DatabaseAccess::DatabaseAccess(const std::string& file, const std::string& password) : db_("Database", provider_)
{
    db_.setDatabaseFileName(file);
    db_.setDatabaseName(kDatabaseName);
    db_.settings().password = password;
}

DatabaseAccess::~DatabaseAccess()
{
    db_.close();
}

bool DatabaseAccess::fileExists()
{
    return provider_.fileExists(db_.databaseFileName());
}

bool DatabaseAccess::createIfMissing(int maxConnections)
{
    // An existing file is left untouched and its settings are not changed; otherwise the slot
    // count is set just before the file is made.
    if (fileExists())
        return false;
    db_.settings().maxConnections = maxConnections;
    db_.createDatabaseFile();
    return true;
}

void DatabaseAccess::open()
{
    if (!fileExists())
        throw std::runtime_error("Database file '" + db_.databaseFileName() + "' does not exist");
    db_.open();
}

void DatabaseAccess::createWordTable(const std::string& table, WordTableKind kind)
{
    // A temporary table object used only to create the table; it finds the database by name, not
    // through db_.
    engine::Table creator("Table");
    creator.setDatabaseName(kDatabaseName);
    creator.setTableName(table);
    creator.fieldDefs = {{.name = "Word", .type = engine::FieldType::String, .size = 240},
                         {.name = "Transl", .type = engine::FieldType::FmtMemo}};
    if (kind == WordTableKind::Dictionary)
        creator.indexDefs = {{.name = "Word", .fields = "Word", .unique = true}};
    creator.createTable();
}

std::unique_ptr<engine::Table> DatabaseAccess::openTable(const std::string& table, const std::string& indexName)
{
    // Opening again on each call also repeats the existence check; the table object then opens in
    // the order of indexName.
    open();
    auto t = std::make_unique<engine::Table>("Table");
    t->setDatabaseName(kDatabaseName);
    t->setTableName(table);
    t->setIndexName(indexName);
    t->open();
    return t;
}

std::shared_ptr<engine::TableStorage> DatabaseAccess::tableStorage(const std::string& table)
{
    open();
    return db_.storage().openTable(table);
}

} // namespace vkdb
