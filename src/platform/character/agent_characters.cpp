/*
 * Owns loaded characters in a map keyed by lower-cased name and wires each one to its agent on
 * load. Unloading destroys the map entry.
 */
#include "platform/character/agent_characters.h"

#include "platform/character/agent.h"
#include "platform/platform_error.h"

namespace platform {

Character& AgentCharacters::load(const QString& name, const QString& file)
{
    const QString key = name.toLower();
    // Names that differ only in case collide: "Owl" and "OWL" share the key "owl".
    if (loaded_.count(key))
        throw PlatformError(("Agent: a character \"" + name + "\" is loaded already").toStdString());
    auto character = std::make_unique<Character>(name, loadCharacterFile(file));
    agent_.relay(*character);
    Character& result = *character;
    loaded_.emplace(key, std::move(character));
    return result;
}

Character& AgentCharacters::character(const QString& name)
{
    const auto it = loaded_.find(name.toLower());
    if (it == loaded_.end())
        throw PlatformError(("Agent: no character \"" + name + "\" is loaded").toStdString());
    return *it->second;
}

bool AgentCharacters::unload(const QString& name)
{
    return loaded_.erase(name.toLower()) > 0;
}

QStringList AgentCharacters::names() const
{
    QStringList out;
    // Names come back in their original case, ordered by their lower-case keys.
    for (const auto& [key, character] : loaded_)
        out.append(character->name());
    return out;
}

} // namespace platform
