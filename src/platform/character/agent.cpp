/*
 * Forwards each loaded character's request signals through the agent, dropping them while
 * connected_ is false.
 */
#include "platform/character/agent.h"

#include <QWidget>

namespace platform {

Agent::Agent(QWidget* owner) : QObject(owner), characters_(*this) {}

Agent::~Agent() = default;

void Agent::relay(Character& character)
{
    // connected_ is read when each notification arrives, not when the relay is made.
    connect(&character, &Character::requestStart, this, [this](const AgentRequestPtr& r) {
        if (connected_)
            emit requestStart(r);
    });
    connect(&character, &Character::requestComplete, this, [this](const AgentRequestPtr& r) {
        if (connected_)
            emit requestComplete(r);
    });
}

} // namespace platform
