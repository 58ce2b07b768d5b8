#pragma once

#include <QPainterPath>
#include <QString>

namespace platform {

// Builds a painter path from SVG path data: the commands M L H V C S Q T Z, absolute (upper case)
// and relative (lower case), with implicit repetition of coordinates. Throws PlatformError for
// any other command or a coordinate that is missing or not a number.
QPainterPath parseSvgPath(const QString& data);

} // namespace platform
