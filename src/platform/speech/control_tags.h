#pragma once

#include <QString>

#include <vector>

namespace platform {

// One control tag of the second-generation voices, written "\Name=value\" (e.g. "\Spd=156\").
struct ControlTag {
    QString name;
    QString value;
};

// Parses text made of control tags only (blanks between them allowed) into its tags, in order.
// Throws PlatformError for any other text, an unclosed tag or a tag without "=".
std::vector<ControlTag> parseControlTags(const QString& text);

} // namespace platform
