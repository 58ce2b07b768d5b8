/*
 * Keeps a process-wide list of live sessions and, for each session, a list of attached database
 * objects, with one recursive mutex guarding both. Each constructor registers its session and the
 * destructor takes it off the list. Lookups by name use namesEqual, and "Default" is answered by
 * the function-local static session without scanning the list.
 */
#include "engine/access/session.h"

#include <algorithm>

#include "engine/access/database.h"
#include "engine/core/name_compare.h"

namespace engine {

std::recursive_mutex& Session::lock()
{
    // Function-local statics are built on first use, so the lock and the list exist before the
    // first session registers.
    static std::recursive_mutex m;
    return m;
}

std::vector<Session*>& Session::sessions()
{
    static std::vector<Session*> list;
    return list;
}

Session::Session(std::string name) : name_(std::move(name))
{
    std::lock_guard g(lock());
    sessions().push_back(this);
}

Session::~Session()
{
    std::lock_guard g(lock());
    auto& list = sessions();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Session& Session::defaultSession()
{
    static Session session("Default");
    return session;
}

Session* Session::find(std::string_view name)
{
    if (namesEqual(name, "Default"))
        return &defaultSession();
    std::lock_guard g(lock());
    for (Session* s : sessions())
        if (namesEqual(s->name(), name))
            return s;
    return nullptr;
}

Database* Session::findDatabase(std::string_view databaseName) const
{
    std::lock_guard g(lock());
    for (Database* db : databases_)
        if (namesEqual(db->databaseName(), databaseName))
            return db;
    return nullptr;
}

void Session::addDatabase(Database& db)
{
    std::lock_guard g(lock());
    // Adding the same database twice leaves one entry.
    if (std::find(databases_.begin(), databases_.end(), &db) == databases_.end())
        databases_.push_back(&db);
}

void Session::removeDatabase(Database& db)
{
    std::lock_guard g(lock());
    databases_.erase(std::remove(databases_.begin(), databases_.end(), &db), databases_.end());
}

} // namespace engine
