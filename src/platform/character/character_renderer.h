#pragma once

#include "platform/character/character_definition.h"
#include "platform/character/pose.h"

#include <QImage>

class QPainter;

namespace platform {

// Draws the character in `pose` with `painter`, its frame's top left at the painter's origin,
// antialiased. The painter's state is restored afterwards.
void paintCharacter(QPainter& painter, const CharacterDefinition& character, const Pose& pose);

// The character in `pose` as an image of its frame size times `scale`, on a transparent ground.
QImage renderCharacter(const CharacterDefinition& character, const Pose& pose, double scale = 1.0);

} // namespace platform
