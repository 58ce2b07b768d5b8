/*
 * Parses the JSON character format into a CharacterDefinition and checks each value as it reads
 * it. Each helper reads one kind of value and reports errors through fail, with a location path
 * such as "part body shape 2.fill". Parts, sounds and animations are read in that order because
 * later sections refer to earlier ones by name. Those names are resolved through lower-cased
 * name-to-index hashes that addName fills. loadCharacterFile only reads the bytes and hands them
 * to parseCharacter.
 */
#include "platform/character/character_definition.h"

#include "platform/character/svg_path.h"
#include "platform/platform_error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>

namespace platform {

namespace {

// Being noreturn lets helpers such as brushOf and easingOf end on fail without a return value.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw PlatformError(("Character file: " + where + ": " + what).toStdString());
}

// A size of -1 accepts any length; numbersOf(..., 4) rejects [1, 2, 3].
QJsonArray arrayOf(const QJsonValue& v, const QString& where, qsizetype size = -1)
{
    if (!v.isArray() || (size >= 0 && v.toArray().size() != size))
        fail(where, size >= 0 ? QString("an array of %1 is expected").arg(size) : "an array is expected");
    return v.toArray();
}

double numberOf(const QJsonValue& v, const QString& where)
{
    if (!v.isDouble())
        fail(where, "a number is expected");
    return v.toDouble();
}

QString stringOf(const QJsonValue& v, const QString& where)
{
    // Empty strings are rejected as well, so names are never blank.
    if (!v.isString() || v.toString().isEmpty())
        fail(where, "a name is expected");
    return v.toString();
}

std::vector<double> numbersOf(const QJsonValue& v, const QString& where, qsizetype size)
{
    std::vector<double> out;
    for (const QJsonValue& n : arrayOf(v, where, size))
        out.push_back(numberOf(n, where));
    return out;
}

QColor colorOf(const QJsonValue& v, const QString& where)
{
    const QColor c = QColor::fromString(v.toString());
    // Non-string JSON values are rejected by the isString check whatever the parse gave.
    if (!v.isString() || !c.isValid())
        fail(where, "a colour \"#rrggbb\" is expected");
    return c;
}

std::optional<QBrush> brushOf(const QJsonValue& v, const QString& where)
{
    // A missing or null fill means no fill; the shape then needs a stroke.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.isString())
        return QBrush(colorOf(v, where));
    if (!v.isObject())
        fail(where, "a colour or a gradient is expected");
    const QJsonObject o = v.toObject();
    QGradientStops stops;
    for (const QJsonValue& s : arrayOf(o["stops"], where + ".stops")) {
        // Each stop must be a two-element [position, colour] array.
        const QJsonArray stop = arrayOf(s, where + ".stops", 2);
        stops.append({numberOf(stop[0], where + ".stops"), colorOf(stop[1], where + ".stops")});
    }
    // When both "linear" and "radial" are present, "linear" wins.
    if (o.contains("linear")) {
        const auto p = numbersOf(o["linear"], where + ".linear", 4);
        QLinearGradient g(p[0], p[1], p[2], p[3]);
        g.setStops(stops);
        return QBrush(g);
    }
    if (o.contains("radial")) {
        const auto p = numbersOf(o["radial"], where + ".radial", 3);
        QRadialGradient g(p[0], p[1], p[2]);
        g.setStops(stops);
        return QBrush(g);
    }
    fail(where, "a gradient needs \"linear\" or \"radial\"");
}

Shape shapeOf(const QJsonValue& v, const QString& where)
{
    if (!v.isObject())
        fail(where, "a shape object is expected");
    const QJsonObject o = v.toObject();
    Shape s;
    if (o.contains("path")) {
        try {
            // Path syntax errors are thrown again with this shape's location added.
            s.path = parseSvgPath(o["path"].toString());
        } catch (const PlatformError& e) {
            fail(where, e.what());
        }
    } else if (o.contains("ellipse")) {
        const auto e = numbersOf(o["ellipse"], where + ".ellipse", 4);
        // The layout is [cx, cy, rx, ry]: a centre and two radii.
        s.path.addEllipse(QPointF(e[0], e[1]), e[2], e[3]);
    } else if (o.contains("rect")) {
        const auto r = numbersOf(o["rect"], where + ".rect", 5);
        // The single radius r[4] rounds the corners equally in x and y.
        s.path.addRoundedRect(QRectF(r[0], r[1], r[2], r[3]), r[4], r[4]);
    } else {
        fail(where, "a shape needs \"path\", \"ellipse\" or \"rect\"");
    }
    s.fill = brushOf(o["fill"], where + ".fill");
    // A missing or null stroke means no outline; the width defaults to 1.0.
    if (o.contains("stroke") && !o["stroke"].isNull()) {
        QPen pen(colorOf(o["stroke"], where + ".stroke"));
        pen.setWidthF(o.contains("width") ? numberOf(o["width"], where + ".width") : 1.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        s.stroke = pen;
    }
    // A shape with neither fill nor stroke would draw nothing, so it is rejected.
    if (!s.fill && !s.stroke)
        fail(where, "a shape needs a fill or a stroke");
    return s;
}

Easing easingOf(const QJsonValue& v, const QString& where)
{
    const QString e = v.toString();
    // A missing or null easing gives InOut.
    if (v.isUndefined() || v.isNull() || e == "inout")
        return Easing::InOut;
    if (e == "in")
        return Easing::In;
    if (e == "out")
        return Easing::Out;
    if (e == "linear")
        return Easing::Linear;
    if (e == "step")
        return Easing::Step;
    fail(where, "unknown easing \"" + e + "\"");
}

Tone toneOf(const QJsonValue& v, const QString& where)
{
    const QJsonObject o = v.toObject();
    Tone t;
    // "at" defaults to 0 and "ms" and "from" are required; "to" defaults to "from", giving a
    // steady pitch, and volume defaults to 0.5 and is clamped, so 1.5 becomes 1.
    t.atMs = int(o["at"].toDouble(0));
    t.durationMs = int(numberOf(o["ms"], where + ".ms"));
    t.fromHz = numberOf(o["from"], where + ".from");
    t.toHz = o.contains("to") ? numberOf(o["to"], where + ".to") : t.fromHz;
    t.volume = std::clamp(o["volume"].toDouble(0.5), 0.0, 1.0);
    const QString wave = o["wave"].toString("sine");
    if (wave == "sine")
        t.wave = Tone::Sine;
    else if (wave == "square")
        t.wave = Tone::Square;
    else if (wave == "triangle")
        t.wave = Tone::Triangle;
    else if (wave == "noise")
        t.wave = Tone::Noise;
    else
        fail(where, "unknown wave \"" + wave + "\"");
    // Requires a duration above 0 and a start that is not negative.
    if (t.durationMs <= 0 || t.atMs < 0)
        fail(where, "a tone needs a positive length");
    if (t.fromHz < 0 || t.toHz < 0)
        fail(where, "a pitch cannot be negative");
    return t;
}

int indexByName(const QHash<QString, int>& names, const QString& name, const QString& where, const char* what)
{
    // Keys are stored lower-cased by addName, so lookups ignore case.
    const auto it = names.find(name.toLower());
    if (it == names.end())
        fail(where, QString("unknown %1 \"%2\"").arg(what, name));
    return *it;
}

ChannelId::Kind channelKind(const QString& name, const QString& where)
{
    // Channel names must match exactly, unlike the case-insensitive names of parts, sounds and
    // animations.
    static const std::pair<const char*, ChannelId::Kind> kinds[] = {
        {"rotate", ChannelId::Rotate}, {"x", ChannelId::X},   {"y", ChannelId::Y},
        {"sx", ChannelId::ScaleX},     {"sy", ChannelId::ScaleY}, {"opacity", ChannelId::Opacity},
    };
    for (const auto& [n, k] : kinds) {
        if (name == QLatin1String(n))
            return k;
    }
    fail(where, "unknown channel \"" + name + "\"");
}

void addName(QHash<QString, int>& names, const QString& name, int index, const QString& where)
{
    // Duplicates are found by lower-cased name, so "Wave" and "wave" clash.
    if (names.contains(name.toLower()))
        fail(where, "the name \"" + name + "\" is used twice");
    names.insert(name.toLower(), index);
}

} // namespace

const Animation* CharacterDefinition::animation(const QString& name) const
{
    // Linear search returns the first match; names are unique, so there is at most one.
    for (const Animation& a : animations) {
        if (a.name.compare(name, Qt::CaseInsensitive) == 0)
            return &a;
    }
    return nullptr;
}

QStringList CharacterDefinition::animationNames() const
{
    QStringList out;
    for (const Animation& a : animations)
        out.append(a.name);
    return out;
}

CharacterDefinition parseCharacter(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QString("offset %1").arg(error.offset), "damaged: " + error.errorString());
    if (!doc.isObject())
        fail("document", "an object is expected");
    const QJsonObject root = doc.object();
    if (root["format"].toString() != "vokabo-character")
        fail("format", "not a character file");
    if (root["version"].toInt() != 1)
        fail("version", QString("version %1 is not known").arg(root["version"].toInt()));

    CharacterDefinition c;
    c.name = stringOf(root["name"], "name");
    const auto size = numbersOf(root["size"], "size", 2);
    // Sizes are truncated to int before the check: [120.7, 80] gives 120 × 80, and 0.5 fails.
    c.size = QSize(int(size[0]), int(size[1]));
    if (c.size.width() <= 0 || c.size.height() <= 0)
        fail("size", "must be positive");

    QHash<QString, int> partIndex;
    for (const QJsonValue& pv : arrayOf(root["parts"], "parts")) {
        const QJsonObject po = pv.toObject();
        Part p;
        p.name = stringOf(po["name"], "parts");
        const QString where = "part " + p.name;
        // partIndex holds only earlier parts at this point, so a forward or self reference fails
        // as an unknown parent.
        if (po.contains("parent"))
            p.parent = indexByName(partIndex, po["parent"].toString(), where, "parent");
        if (po.contains("pivot")) {
            const auto pivot = numbersOf(po["pivot"], where + ".pivot", 2);
            p.pivot = QPointF(pivot[0], pivot[1]);
        }
        p.restOpacity = std::clamp(po["opacity"].toDouble(1.0), 0.0, 1.0);
        int n = 0;
        // "shapes" is optional; each shape is numbered in its error location.
        for (const QJsonValue& sv : po["shapes"].toArray())
            p.shapes.push_back(shapeOf(sv, QString("%1 shape %2").arg(where).arg(n++)));
        // The name is added after the shapes are parsed, with the part's position in c.parts as
        // its index.
        addName(partIndex, p.name, int(c.parts.size()), where);
        c.parts.push_back(std::move(p));
    }
    if (c.parts.empty())
        fail("parts", "no part");

    QHash<QString, int> soundIndex;
    // "sounds" is optional, but every sound needs a "tones" array.
    for (const QJsonValue& sv : root["sounds"].toArray()) {
        const QJsonObject so = sv.toObject();
        SoundDefinition s;
        s.name = stringOf(so["name"], "sounds");
        for (const QJsonValue& tv : arrayOf(so["tones"], "sound " + s.name))
            s.tones.push_back(toneOf(tv, "sound " + s.name));
        addName(soundIndex, s.name, int(c.sounds.size()), "sound " + s.name);
        c.sounds.push_back(std::move(s));
    }

    QHash<QString, int> animationIndex;
    for (const QJsonValue& av : arrayOf(root["animations"], "animations")) {
        const QJsonObject ao = av.toObject();
        Animation a;
        a.name = stringOf(ao["name"], "animations");
        const QString where = "animation " + a.name;
        // The duration is truncated to int and must stay positive.
        a.durationMs = int(numberOf(ao["duration"], where + ".duration"));
        if (a.durationMs <= 0)
            fail(where, "the duration must be positive");
        const QJsonObject tracks = ao["tracks"].toObject();
        for (auto it = tracks.begin(); it != tracks.end(); ++it) {
            const QString key = it.key();
            // The last dot splits the key, so "arm.L.rotate" is part "arm.L" with channel
            // "rotate"; a key with no dot or a leading dot is rejected.
            const qsizetype dot = key.lastIndexOf('.');
            if (dot <= 0)
                fail(where, "a track is named \"part.channel\", not \"" + key + "\"");
            Track t;
            t.channel.part = indexByName(partIndex, key.left(dot), where, "part");
            t.channel.kind = channelKind(key.mid(dot + 1), where);
            for (const QJsonValue& kv : arrayOf(it.value(), where + " " + key)) {
                const QJsonArray k = kv.toArray();
                if (k.size() < 2 || k.size() > 3)
                    fail(where + " " + key, "a keyframe is [time, value] or [time, value, easing]");
                Keyframe frame;
                frame.timeMs = int(numberOf(k[0], where));
                frame.value = numberOf(k[1], where);
                frame.easing = easingOf(k.size() == 3 ? k[2] : QJsonValue(), where);
                // Equal times are allowed, which lets a value jump at one instant.
                if (!t.keys.empty() && frame.timeMs < t.keys.back().timeMs)
                    fail(where + " " + key, "keyframes must be in time order");
                t.keys.push_back(frame);
            }
            if (t.keys.empty())
                fail(where + " " + key, "a track needs a keyframe");
            a.tracks.push_back(std::move(t));
        }
        // Cues are optional [time, sound name] pairs; the sound must already be defined in
        // "sounds".
        for (const QJsonValue& cv : ao["sounds"].toArray()) {
            const QJsonArray cue = arrayOf(cv, where + ".sounds", 2);
            a.sounds.push_back({int(numberOf(cue[0], where + ".sounds")),
                                indexByName(soundIndex, cue[1].toString(), where, "sound")});
        }
        // A stable sort keeps file order among cues at the same time; playback needs ascending
        // times.
        std::stable_sort(a.sounds.begin(), a.sounds.end(),
                         [](const SoundCue& x, const SoundCue& y) { return x.atMs < y.atMs; });
        addName(animationIndex, a.name, int(c.animations.size()), where);
        c.animations.push_back(std::move(a));
    }
    // idle is resolved after all animations, so it may name any of them; a repeated name is not
    // rejected and makes that animation likelier to be picked.
    for (const QJsonValue& iv : root["idle"].toArray())
        c.idle.push_back(indexByName(animationIndex, iv.toString(), "idle", "animation"));
    return c;
}

CharacterDefinition loadCharacterFile(const QString& path)
{
    QFile file(path);
    // An open failure is reported with the path and Qt's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(("Character file: cannot read " + path + ": " + file.errorString()).toStdString());
    return parseCharacter(file.readAll());
}

} // namespace platform
