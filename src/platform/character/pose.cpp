/*
 * Turns channel values into drawing state and animations into poses. A Pose keeps one flat vector
 * indexed by part and channel kind, so a pose used with a character must have been sized by
 * Pose::rest for that character; a default-constructed Pose has no values. poseAt eases every
 * channel from the start pose toward rest and then lets tracks overwrite their own channels.
 */
#include "platform/character/pose.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Scale channels rest at 1, opacity at the part's rest opacity, and every other kind at 0.
double restValue(const CharacterDefinition& character, ChannelId c)
{
    switch (c.kind) {
    case ChannelId::ScaleX:
    case ChannelId::ScaleY:
        return 1;
    case ChannelId::Opacity:
        return character.parts[size_t(c.part)].restOpacity;
    default:
        return 0;
    }
}

// Walks the keys in stored order and eases from the previous key's value and time to the first key
// later than t, starting from `from` at time 0. With from 0 and a first key of 10 at 200 ms with
// InOut, t = 100 gives ease 0.5 and so 5. No keys returns `from`.
double trackValue(const Track& track, double from, int t)
{
    double previousValue = from;
    int previousTime = 0;
    for (const Keyframe& k : track.keys) {
        if (t < k.timeMs) {
            const int span = k.timeMs - previousTime;
            const double f = span > 0 ? ease(k.easing, double(t - previousTime) / span) : 1;
            return previousValue + (k.value - previousValue) * f;
        }
        previousValue = k.value;
        previousTime = k.timeMs;
    }
    return previousValue;
}

} // namespace

double ease(Easing easing, double f)
{
    f = std::clamp(f, 0.0, 1.0);
    switch (easing) {
    case Easing::In:
        return f * f;
    case Easing::Out:
        return 1 - (1 - f) * (1 - f);
    case Easing::Linear:
        return f;
    case Easing::Step:
        return f < 1 ? 0 : 1;
    case Easing::InOut:
        break;
    }
    return f * f * (3 - 2 * f);
}

Pose Pose::rest(const CharacterDefinition& character)
{
    Pose p;
    p.values_.resize(character.parts.size() * ChannelId::Count);
    for (size_t part = 0; part < character.parts.size(); ++part) {
        for (int k = 0; k < ChannelId::Count; ++k) {
            const ChannelId c{int(part), ChannelId::Kind(k)};
            p.setValue(c, restValue(character, c));
        }
    }
    return p;
}

QTransform Pose::partTransform(const CharacterDefinition& character, size_t part,
                               const std::vector<QTransform>& partTransforms) const
{
    const Part& p = character.parts[part];
    const int i = int(part);
    QTransform own;
    // Reading the calls backwards gives a point's path: moved so the pivot is at the origin,
    // scaled, rotated by degrees, moved back, then shifted by the X and Y channels.
    own.translate(value({i, ChannelId::X}), value({i, ChannelId::Y}));
    own.translate(p.pivot.x(), p.pivot.y());
    own.rotate(value({i, ChannelId::Rotate}));
    own.scale(value({i, ChannelId::ScaleX}), value({i, ChannelId::ScaleY}));
    own.translate(-p.pivot.x(), -p.pivot.y());
    // QTransform composes left to right: a point goes through `own` first, then the parent.
    return p.parent >= 0 ? own * partTransforms[size_t(p.parent)] : own;
}

double Pose::partOpacity(const CharacterDefinition& character, size_t part,
                         const std::vector<double>& partOpacities) const
{
    const Part& p = character.parts[part];
    // Only the part's own value is clamped; a 0.5 part under a 0.5 parent shows at 0.25.
    const double own = std::clamp(value({int(part), ChannelId::Opacity}), 0.0, 1.0);
    return p.parent >= 0 ? own * partOpacities[size_t(p.parent)] : own;
}

Pose poseAt(const CharacterDefinition& character, const Animation& animation, const Pose& start, int elapsedMs)
{
    Pose pose = start;
    const int settle = std::min(kSettleMs, animation.durationMs);
    // In an animation of at least 300 ms, 150 ms in gives fraction 0.5 and InOut 0.5, so a
    // rotation left at 20 is at 10; a zero-length animation settles at once.
    const double settled = ease(Easing::InOut, settle > 0 ? double(elapsedMs) / settle : 1);
    for (size_t part = 0; part < character.parts.size(); ++part) {
        for (int k = 0; k < ChannelId::Count; ++k) {
            const ChannelId c{int(part), ChannelId::Kind(k)};
            const double from = start.value(c);
            const double rest = restValue(character, c);
            pose.setValue(c, from + (rest - from) * settled);
        }
    }
    for (const Track& t : animation.tracks)
        pose.setValue(t.channel, trackValue(t, start.value(t.channel), elapsedMs));
    return pose;
}

} // namespace platform
