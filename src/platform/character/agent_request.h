#pragma once

#include <QString>

#include <memory>

namespace platform {

class Character;

// One request made to a character (play, show, hide, move, think). The object the request call
// returns is the very one its start and completion notifications carry, so callers recognise a
// request by identity; shared ownership keeps it valid as long as anyone holds it.
class AgentRequest {
public:
    enum class Status { Complete = 0, Failed = 1, Pending = 2, Interrupted = 3, InProgress = 4 };
    enum class Kind { Play, Show, Hide, Move, Think };

    AgentRequest(int id, Kind kind, QString detail) : id_(id), kind_(kind), detail_(std::move(detail)) {}

    int id() const { return id_; }
    Kind kind() const { return kind_; }

    // The animation played, the text thought; empty for the other kinds.
    const QString& detail() const { return detail_; }

    Status status() const { return status_; }

private:
    friend class Character;
    void setStatus(Status status) { status_ = status; }

    int id_;
    Kind kind_;
    QString detail_;
    Status status_ = Status::Pending;
};

using AgentRequestPtr = std::shared_ptr<AgentRequest>;

} // namespace platform
