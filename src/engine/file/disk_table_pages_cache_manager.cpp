/*
 * Keeps, per session, a list of table records and a stack of current table keys, all in sessions_
 * at the session id plus 2. The lock calls, setStamp and pushCurrentTable create a table's record
 * on first use through table(). hasStamp, currentStamp and lockedStamp only look records up
 * through findInfo and never grow anything. A stamp lasts until a release leaves both of its
 * table's lock counts at 0. The current-table queries read the top of the session's stack.
 */
#include "engine/file/disk_table_pages_cache_manager.h"

#include <algorithm>

#include "engine/core/engine_error.h"

namespace engine {

DiskTablePagesCacheManager::SessionInfo& DiskTablePagesCacheManager::info(SessionId session)
{
    // Ids below kSystemSessionId have no slot; from there up, the slot is the id plus 2.
    if (session.value() < kSystemSessionId.value())
        throw EngineError(20186, "Invalid Session ID");
    const auto index = static_cast<std::size_t>(session.value() + 2);
    // Grows the vector up to the slot, so a valid id gets an empty SessionInfo on first use; e.g.
    // session 5 needs index 7, so the vector grows to 8 entries.
    if (index >= sessions_.size())
        sessions_.resize(index + 1);
    return sessions_[index];
}

const DiskTablePagesCacheManager::SessionInfo*
DiskTablePagesCacheManager::findInfo(SessionId session) const
{
    // Same mapping as info(), but an unknown or out-of-range session yields null instead of
    // throwing or growing sessions_.
    if (session.value() < kSystemSessionId.value())
        return nullptr;
    const auto index = static_cast<std::size_t>(session.value() + 2);
    return index < sessions_.size() ? &sessions_[index] : nullptr;
}

DiskTablePagesCacheManager::TableInfo& DiskTablePagesCacheManager::table(SessionId session,
                                                                         TableKey key)
{
    auto& tables = info(session).tables;
    // A linear search by key. No shown code removes records, so a key's record is found again once
    // made; a later emplace_back may still move the records and invalidate earlier references.
    const auto it = std::find_if(tables.begin(), tables.end(),
                                 [key](const TableInfo& t) { return t.key == key; });
    if (it != tables.end())
        return *it;
    // An unseen key gets a record with both counts at 0 and no stamp.
    return tables.emplace_back(TableInfo{key});
}

const DiskTablePagesCacheManager::TableInfo*
DiskTablePagesCacheManager::currentTable(SessionId session) const
{
    const SessionInfo* s = findInfo(session);
    if (!s || s->current.empty())
        return nullptr;
    // The top of the stack is the most recently pushed key; pushCurrentTable created its record
    // before pushing it.
    const TableKey key = s->current.back();
    const auto it = std::find_if(s->tables.begin(), s->tables.end(),
                                 [key](const TableInfo& t) { return t.key == key; });
    return it == s->tables.end() ? nullptr : &*it;
}

// Only a positive count is decremented, so an unmatched release leaves it at 0. The stamp is
// dropped whenever both counts end at 0: with read 1 and commit 1, releasing the read keeps the
// stamp and releasing the commit clears it.
void DiskTablePagesCacheManager::countDown(int& count, TableInfo& t)
{
    if (count > 0)
        --count;
    if (t.readLocks == 0 && t.commitLocks == 0)
        t.stampSet = false;
}

void DiskTablePagesCacheManager::readLockTaken(SessionId session, TableKey key)
{
    // Only counts the lock; setting the stamp is a separate call.
    ++table(session, key).readLocks;
}

void DiskTablePagesCacheManager::readLockReleased(SessionId session, TableKey key)
{
    TableInfo& t = table(session, key);
    countDown(t.readLocks, t);
}

void DiskTablePagesCacheManager::commitLockTaken(SessionId session, TableKey key)
{
    ++table(session, key).commitLocks;
}

void DiskTablePagesCacheManager::commitLockReleased(SessionId session, TableKey key)
{
    TableInfo& t = table(session, key);
    countDown(t.commitLocks, t);
}

bool DiskTablePagesCacheManager::hasStamp(SessionId session, TableKey key) const
{
    const SessionInfo* s = findInfo(session);
    if (!s)
        return false;
    // A table with no record counts as having no stamp.
    return std::any_of(s->tables.begin(), s->tables.end(),
                       [key](const TableInfo& t) { return t.key == key && t.stampSet; });
}

void DiskTablePagesCacheManager::setStamp(SessionId session, TableKey key, std::int32_t stamp)
{
    TableInfo& t = table(session, key);
    // Overwrites any earlier stamp, which then lasts until countDown clears the flag.
    t.stamp = stamp;
    t.stampSet = true;
}

void DiskTablePagesCacheManager::pushCurrentTable(SessionId session, TableKey key)
{
    // Creates the record first, so currentTable can find the key once it is on the stack.
    table(session, key);
    info(session).current.push_back(key);
}

void DiskTablePagesCacheManager::popCurrentTable(SessionId session)
{
    auto& current = info(session).current;
    if (!current.empty())
        current.pop_back();
}

std::optional<std::int32_t> DiskTablePagesCacheManager::currentStamp(SessionId session) const
{
    const TableInfo* t = currentTable(session);
    // No current table, or a current table without a stamp, yields no value.
    return t && t->stampSet ? std::optional(t->stamp) : std::nullopt;
}

std::optional<std::int32_t> DiskTablePagesCacheManager::lockedStamp(SessionId session) const
{
    const TableInfo* t = currentTable(session);
    // A stamp set with no lock counted yields no value here, though currentStamp returns it.
    return t && t->stampSet && (t->readLocks > 0 || t->commitLocks > 0) ? std::optional(t->stamp)
                                                                        : std::nullopt;
}

} // namespace engine
