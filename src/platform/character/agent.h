#pragma once

#include "platform/character/agent_characters.h"
#include "platform/character/agent_request.h"

#include <QObject>

class QWidget;

namespace platform {

// The character service of a window: loads characters from their files and passes on the start
// and completion of every request of its characters. While it is disconnected, those
// notifications are not delivered (so that swapping characters reports nothing of the old one).
class Agent : public QObject {
    Q_OBJECT
public:
    // An agent belonging to `owner` (it goes with it), connected, with no character loaded.
    explicit Agent(QWidget* owner);
    ~Agent() override;

    void setConnected(bool connected) { connected_ = connected; }
    bool connected() const { return connected_; }

    AgentCharacters& characters() { return characters_; }

signals:
    void requestStart(const platform::AgentRequestPtr& request);
    void requestComplete(const platform::AgentRequestPtr& request);

private:
    friend class AgentCharacters;
    void relay(Character& character);

    bool connected_ = true;
    AgentCharacters characters_;
};

} // namespace platform
