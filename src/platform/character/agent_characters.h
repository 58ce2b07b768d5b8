#pragma once

#include "platform/character/character.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace platform {

class Agent;

// The characters an agent has loaded, by name (compared without regard to case).
class AgentCharacters {
public:
    explicit AgentCharacters(Agent& agent) : agent_(agent) {}

    // Loads the character file `file` under `name` and returns the character, hidden. Throws
    // PlatformError when a character of that name is loaded already, or the file is missing or
    // damaged.
    Character& load(const QString& name, const QString& file);

    // The character loaded under `name`. Throws PlatformError when there is none.
    Character& character(const QString& name);

    // Unloads the character `name`: its windows close and its requests end without further
    // notifications. Returns false, changing nothing, when no such character is loaded.
    bool unload(const QString& name);

    // Names of the loaded characters.
    QStringList names() const;

private:
    Agent& agent_;
    std::map<QString, std::unique_ptr<Character>> loaded_; // by lower-case name
};

} // namespace platform
