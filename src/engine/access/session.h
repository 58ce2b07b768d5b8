#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Database;

// A session of the table engine: the database objects that belong to it, found by database
// name without regard to case. The process-wide session "Default" exists from the first use
// until the process ends; the session list and every session's database list are guarded by
// one process-wide lock.
class Session {
public:
    explicit Session(std::string name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& defaultSession();
    // The session called `name`, or null.
    static Session* find(std::string_view name);

    const std::string& name() const { return name_; }

    // The database object of this session called `databaseName`, or null.
    Database* findDatabase(std::string_view databaseName) const;
    void addDatabase(Database& db);
    void removeDatabase(Database& db);

private:
    static std::recursive_mutex& lock();
    static std::vector<Session*>& sessions();

    std::string name_;
    std::vector<Database*> databases_;
};

} // namespace engine
