/*
 * Holds the table records in memory and moves them to and from the transacted internal file as one
 * array of 272-byte records: load replaces the records with a fresh parse of all the file's bytes,
 * save rewrites the whole array, and add, remove and rename change only the vector in between. New
 * names are checked and kept in the form storedName gives, so lookups see a name as it will read
 * back after a save and reload.
 */
#include "engine/file/table_list_file.h"

#include <algorithm>

#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"

namespace engine {

TableListFile::TableListFile(PageManager& pages) : file_(pages, PageType::TableList) {}

PageNo TableListFile::createFile()
{
    file_.createInternalFile(kSystemSessionId);
    records_.clear();
    return file_.startPage();
}

void TableListFile::open(PageNo startPage)
{
    if (isOpen())
        throw EngineError(30393, "Table list file already opened.");
    // On a failed load the file is closed again, so that open can be retried on this object.
    file_.openInternalFile(startPage);
    try {
        load();
    } catch (...) {
        file_.close();
        throw;
    }
}

void TableListFile::load()
{
    const std::vector<std::byte> bytes = file_.readAll(kSystemSessionId, true);
    std::vector<TableListRecord> records;
    // Only whole records are parsed, into a local vector moved in at the end, so a throwing parse
    // leaves the previous records in place.
    for (std::size_t at = 0; at + TableListRecord::kSize <= bytes.size(); at += TableListRecord::kSize)
        records.push_back(TableListRecord::read(
            std::span<const std::byte, TableListRecord::kSize>(bytes.data() + at, TableListRecord::kSize)));
    records_ = std::move(records);
}

void TableListFile::save()
{
    std::vector<std::byte> bytes(records_.size() * TableListRecord::kSize);
    for (std::size_t i = 0; i < records_.size(); ++i)
        records_[i].write(std::span<std::byte, TableListRecord::kSize>(
            bytes.data() + i * TableListRecord::kSize, TableListRecord::kSize));
    file_.writeFile(kSystemSessionId, bytes, 0, 0);
}

std::vector<TableListRecord>::iterator TableListFile::findRecord(const std::string& name)
{
    return std::find_if(records_.begin(), records_.end(),
                        [&](const TableListRecord& r) { return namesEqual(r.tableName, name); });
}

const TableListRecord* TableListFile::find(const std::string& name) const
{
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [&](const TableListRecord& r) { return namesEqual(r.tableName, name); });
    return it == records_.end() ? nullptr : &*it;
}

void TableListFile::add(const TableListRecord& record)
{
    // Checking the stored form makes two names that share their first 255 bytes count as one
    // table, as they would after a reload.
    TableListRecord stored = record;
    stored.tableName = TableListRecord::storedName(record.tableName);
    if (find(stored.tableName))
        throw EngineError(30395, "Cannot create table. Table '%s' already exists", record.tableName);
    records_.push_back(std::move(stored));
}

void TableListFile::remove(const std::string& name, std::int32_t notFoundCode)
{
    const auto it = findRecord(name);
    if (it == records_.end())
        throw EngineError(notFoundCode, "Table '%s' not exists.", name);
    // erase keeps the remaining records in creation order.
    records_.erase(it);
}

void TableListFile::rename(const std::string& oldName, const std::string& newName,
                           std::int32_t notFoundCode)
{
    const auto it = findRecord(oldName);
    if (it == records_.end())
        throw EngineError(notFoundCode, "Table '%s' not exists.", oldName);
    const std::string stored = TableListRecord::storedName(newName);
    const TableListRecord* other = find(stored);
    // The clash must be with a different record, so a table can be renamed to its own name in
    // another case.
    if (other && other != &*it)
        throw EngineError(30395, "Cannot create table. Table '%s' already exists", newName);
    it->tableName = stored;
}

} // namespace engine
