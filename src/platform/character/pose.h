#pragma once

#include "platform/character/character_definition.h"

#include <QTransform>

#include <vector>

namespace platform {

// The values of every channel of every part at one moment.
class Pose {
public:
    Pose() = default;

    // Every part at rest: no rotation or shift, scale 1, its rest opacity.
    static Pose rest(const CharacterDefinition& character);

    double value(ChannelId c) const { return values_[index(c)]; }
    void setValue(ChannelId c, double v) { values_[index(c)] = v; }

    size_t partCount() const { return values_.size() / ChannelId::Count; }

    // Where part `part` is drawn: its own channels about its pivot, after its parents'.
    // `partTransforms` must hold the transforms of all earlier parts (parents come first).
    QTransform partTransform(const CharacterDefinition& character, size_t part,
                             const std::vector<QTransform>& partTransforms) const;

    // Opacity of part `part` with its parents' multiplied in; `partOpacities` as above.
    double partOpacity(const CharacterDefinition& character, size_t part,
                       const std::vector<double>& partOpacities) const;

    bool operator==(const Pose&) const = default;

private:
    static size_t index(ChannelId c) { return size_t(c.part) * ChannelId::Count + c.kind; }
    std::vector<double> values_;
};

// How long channels that an animation does not move take to settle back to rest.
constexpr int kSettleMs = 300;

// The pose `elapsedMs` into `animation`, which started from `start`. Channels with a track
// follow their keyframes, leaving their value in `start` towards the first keyframe; the others
// ease from `start` back to rest within kSettleMs (or the animation's length when shorter).
// Past the last keyframe a channel holds its value.
Pose poseAt(const CharacterDefinition& character, const Animation& animation, const Pose& start, int elapsedMs);

// Eases a fraction 0…1 of the way.
double ease(Easing easing, double fraction);

} // namespace platform
