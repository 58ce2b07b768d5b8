#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform {

// Character file (".acs"), our own format: one UTF-8 JSON document.
//
//   { "format": "vokabo-character", "version": 1, "name": "Merlin", "size": [W, H],
//     "parts": [ { "name": "body", "parent": "root", "pivot": [x, y], "opacity": 1,
//                  "shapes": [ { "path": "M 10 10 C …", "fill": …, "stroke": "#203040",
//                                "width": 1.5 },
//                              { "ellipse": [cx, cy, rx, ry], "fill": … },
//                              { "rect": [x, y, w, h, radius], "fill": … } ] }, … ],
//     "sounds": [ { "name": "chime", "tones": [ { "at": 0, "ms": 120, "from": 880, "to": 1320,
//                                                  "wave": "sine", "volume": 0.4 } ] } ],
//     "animations": [ { "name": "Wave", "duration": 1400,
//                       "tracks": { "armR.rotate": [[0, 0], [300, -120, "out"], …] },
//                       "sounds": [[0, "chime"]] }, … ],
//     "idle": ["Idle1_1", …] }
//
// The character is vector-drawn: parts are drawn in file order, every shape in the frame's
// coordinates (W × H pixels). A part moves with its parent; its own channels rotate (degrees)
// and scale (sx, sy) it about its pivot, shift it (x, y) and fade it (opacity, multiplied down
// the parents). A fill is a colour "#rrggbb" / "#aarrggbb", null (none), or a gradient
// { "linear": [x1, y1, x2, y2] | "radial": [cx, cy, r], "stops": [[0, colour], [1, colour]] }.
// An animation moves channels through keyframes [time ms, value, easing]; the easing ("inout"
// when left out, "in", "out", "linear", "step") shapes the way from the previous keyframe. A
// sound is a few synthesised tones ("sine", "square", "triangle", "noise") sliding in pitch.

// How a value travels from one keyframe to the next.
enum class Easing { InOut, In, Out, Linear, Step };

struct Keyframe {
    int timeMs = 0;
    double value = 0;
    Easing easing = Easing::InOut;
};

// A part and one of its channels.
struct ChannelId {
    int part = 0;
    enum Kind { Rotate, X, Y, ScaleX, ScaleY, Opacity, Count } kind = Rotate;
    bool operator==(const ChannelId&) const = default;
};

struct Track {
    ChannelId channel;
    std::vector<Keyframe> keys; // by time
};

struct Shape {
    QPainterPath path;
    std::optional<QBrush> fill;
    std::optional<QPen> stroke;
};

struct Part {
    QString name;
    int parent = -1; // index of an earlier part, or -1
    QPointF pivot;
    double restOpacity = 1;
    std::vector<Shape> shapes;
};

struct Tone {
    int atMs = 0;
    int durationMs = 0;
    double fromHz = 440;
    double toHz = 440;
    enum Wave { Sine, Square, Triangle, Noise } wave = Sine;
    double volume = 0.5;
};

struct SoundDefinition {
    QString name;
    std::vector<Tone> tones;
};

struct SoundCue {
    int atMs = 0;
    int sound = 0; // index into sounds
};

struct Animation {
    QString name;
    int durationMs = 0;
    std::vector<Track> tracks;
    std::vector<SoundCue> sounds; // by time
};

// A character as loaded from its file. Names of parts, sounds and animations are unique.
struct CharacterDefinition {
    QString name;
    QSize size;
    std::vector<Part> parts;
    std::vector<SoundDefinition> sounds;
    std::vector<Animation> animations;
    std::vector<int> idle; // indexes into animations

    // The animation called `name` (case-insensitive), or null.
    const Animation* animation(const QString& name) const;

    // Animation names in file order.
    QStringList animationNames() const;
};

// Parses a character document. Throws PlatformError naming what is wrong: not JSON, another
// format or version, a missing or malformed field, an unknown part, channel, sound or easing, a
// parent that does not come before its child, a duplicate name.
CharacterDefinition parseCharacter(const QByteArray& json);

// Reads and parses the character file at `path`. Throws PlatformError when it cannot be read
// or does not parse.
CharacterDefinition loadCharacterFile(const QString& path);

} // namespace platform
