/*
 * Builds the three message forms of AccessError: "objectName: text" with code 0, "Engine Error #
 * code text" with its code, and bare text.
 */
#include "engine/access/access_error.h"

namespace engine {

AccessError AccessError::component(std::string_view objectName, std::string_view text)
{
    return AccessError(std::string(objectName) + ": " + std::string(text), 0);
}

AccessError AccessError::store(int code, std::string_view text)
{
    return AccessError("Engine Error # " + std::to_string(code) + " " + std::string(text), code);
}

AccessError AccessError::plain(std::string_view text, int code)
{
    return AccessError(std::string(text), code);
}

} // namespace engine
