/*
 * Ties one table operation to the page cache's counters: the constructor counts the lock, enter()
 * sets the stamp and pushes the current table, and the destructor undoes both.
 */
#include "engine/storage/table_pages_period.h"

namespace engine {

TablePagesPeriod::TablePagesPeriod(DiskTablePagesCacheManager& cache, SessionId session,
                                   TableKey table, bool change)
    : cache_(&cache), session_(session), table_(table), change_(change)
{
    if (change_)
        cache_->commitLockTaken(session_, table_);
    else
        cache_->readLockTaken(session_, table_);
}

// A default-made period has no cache and returns at once. The table is popped only if enter()
// pushed it, and the lock released is of the kind taken.
TablePagesPeriod::~TablePagesPeriod()
{
    if (!cache_)
        return;
    if (entered_)
        cache_->popCurrentTable(session_);
    if (change_)
        cache_->commitLockReleased(session_, table_);
    else
        cache_->readLockReleased(session_, table_);
}

// A second call does nothing. The stamp test asks the cache, so a stamp it already holds for this
// session and table is kept.
void TablePagesPeriod::enter(std::int32_t stamp)
{
    if (!cache_ || entered_)
        return;
    if (!cache_->hasStamp(session_, table_))
        cache_->setStamp(session_, table_, stamp);
    cache_->pushCurrentTable(session_, table_);
    entered_ = true;
}

} // namespace engine
