/*
 * Tests reading the JSON character format and computing poses from it. SVG path data is checked
 * through the bounding boxes it produces. document() builds a small character, a body with an arm
 * and a hidden hat, and takes its animation list as a parameter. Damaged or inconsistent documents
 * must throw PlatformError. Poses are checked over time, including the settling of channels the
 * animation does not touch and the way a child part follows its parent's transform.
 */
#include "platform/character/character_definition.h"
#include "platform/character/pose.h"
#include "platform/character/sound_effect.h"
#include "platform/character/svg_path.h"
#include "platform/platform_error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::PlatformError;

TEST(SvgPath, CommandsAbsoluteAndRelative)
{
    // bounds holds left, top, width and height.
    struct Case { const char* data; QRectF bounds; };
    for (const Case& c : {
             Case{"M 0 0 L 10 0 L 10 5 Z", {0, 0, 10, 5}},
             Case{"m 1 1 l 10 0 0 5 z", {1, 1, 10, 5}},           // implicit repetition
             Case{"M0,0H20V10H0Z", {0, 0, 20, 10}},
             Case{"M 0 0 C 0 10 10 10 10 0", {0, 0, 10, 7.5}},   // curve reaches 3/4 of its controls
             Case{"M 0 0 Q 5 10 10 0 T 20 0", {0, -5, 20, 10}},  // T mirrors the control
             Case{"M 0 0 L 1e1 -2.5", {0, -2.5, 10, 2.5}},
         }) {
        // In the quadratic case the control (5, 10) lifts the first arc to y = 5. T mirrors it to
        // (15, −10), so the second arc dips to −5, giving top −5 and height 10.
        const QRectF b = platform::parseSvgPath(c.data).boundingRect();
        EXPECT_NEAR(b.left(), c.bounds.left(), 0.01) << c.data;
        EXPECT_NEAR(b.top(), c.bounds.top(), 0.01) << c.data;
        EXPECT_NEAR(b.width(), c.bounds.width(), 0.01) << c.data;
        EXPECT_NEAR(b.height(), c.bounds.height(), 0.01) << c.data;
    }
    // Each string must throw: an arc command, an M with one number, non-numeric coordinates, and
    // "L 1 2 3".
    for (const char* bad : {"M 0 0 A 5 5 0 0 0 10 10", "M 0", "M x y", "L 1 2 3"})
        EXPECT_THROW(platform::parseSvgPath(bad), PlatformError) << bad;
}

// A small character: a body with an arm, one animation moving the arm.
QByteArray document(const QString& animations = R"([{"name": "Lift", "duration": 1000,
        "tracks": {"arm.rotate": [[500, 90, "linear"], [1000, 90]]}}])")
{
    // The default animation "Lift" rotates the arm linearly to 90 by 500 ms and holds it there
    // until 1000 ms. Other tests pass their own animation list through %1.
    return QString(R"({"format": "vokabo-character", "version": 1, "name": "Tiny", "size": [40, 40],
        "parts": [{"name": "body", "pivot": [20, 20], "shapes": [{"rect": [10, 10, 20, 20, 2], "fill": "#336699"}]},
                  {"name": "arm", "parent": "body", "pivot": [30, 15],
                   "shapes": [{"path": "M 30 15 L 38 15", "stroke": "#000000", "width": 2}]},
                  {"name": "hat", "parent": "body", "opacity": 0, "shapes": [{"ellipse": [20, 8, 6, 3], "fill": "#ff0000"}]}],
        "sounds": [{"name": "beep", "tones": [{"ms": 100, "from": 440}]}],
        "animations": %1, "idle": []})")
        .arg(animations)
        .toUtf8();
}

TEST(CharacterFile, ReadsPartsAnimationsAndSounds)
{
    const platform::CharacterDefinition c = platform::parseCharacter(document());
    EXPECT_EQ(c.name, "Tiny");
    EXPECT_EQ(c.size, QSize(40, 40));
    ASSERT_EQ(c.parts.size(), 3u);
    // The parent name "body" resolves to part index 0.
    EXPECT_EQ(c.parts[1].parent, 0);
    // The hat's "opacity": 0 becomes its rest opacity.
    EXPECT_EQ(c.parts[2].restOpacity, 0);
    EXPECT_EQ(c.animationNames(), QStringList{"Lift"});
    EXPECT_NE(c.animation("lift"), nullptr) << "names are case-insensitive";
    EXPECT_EQ(c.animation("Drop"), nullptr);
    // The 100 ms tone gives 2205 samples, which works out to 22050 samples per second.
    EXPECT_EQ(platform::renderSound(c.sounds[0]).samples.size(), 2205u);
}

TEST(CharacterFile, DamagedOrWrongDocumentsFailClearly)
{
    const QByteArray good = document();
    struct Case { const char* why; QByteArray bytes; };
    for (const Case& c : {
             // Each case breaks one rule: the document's structure, its format and version, a
             // reference to an unknown part, channel, easing or sound, key order, a required
             // duration, a repeated animation name ("A" and "a"), or a colour.
             Case{"truncated", good.left(good.size() / 2)},
             Case{"empty", ""},
             Case{"not a character", R"({"format": "something else", "version": 1})"},
             Case{"newer version", QByteArray(good).replace("\"version\": 1", "\"version\": 9")},
             Case{"unknown parent", QByteArray(good).replace("\"parent\": \"body\"", "\"parent\": \"leg\"")},
             Case{"unknown channel", document(R"([{"name": "A", "duration": 10, "tracks": {"arm.spin": [[0, 1]]}}])")},
             Case{"unknown part", document(R"([{"name": "A", "duration": 10, "tracks": {"leg.x": [[0, 1]]}}])")},
             Case{"unknown easing", document(R"([{"name": "A", "duration": 10, "tracks": {"arm.x": [[0, 1, "wobbly"]]}}])")},
             Case{"keys out of order", document(R"([{"name": "A", "duration": 10, "tracks": {"arm.x": [[5, 1], [2, 0]]}}])")},
             Case{"unknown sound", document(R"([{"name": "A", "duration": 10, "tracks": {}, "sounds": [[0, "boom"]]}])")},
             Case{"no duration", document(R"([{"name": "A", "tracks": {}}])")},
             Case{"duplicate", document(R"([{"name": "A", "duration": 10, "tracks": {}}, {"name": "a", "duration": 10, "tracks": {}}])")},
             Case{"bad colour", QByteArray(good).replace("#336699", "blue-ish")},
         }) {
        EXPECT_THROW(platform::parseCharacter(c.bytes), PlatformError) << c.why;
    }
    QTemporaryDir dir;
    EXPECT_THROW(platform::loadCharacterFile(dir.filePath("missing.acs")), PlatformError);
}

TEST(Pose, KeyframesSettlingAndParents)
{
    const platform::CharacterDefinition c = platform::parseCharacter(document());
    const platform::Animation& lift = c.animations[0];
    // Part 1 is the arm and part 0 the body, in file order.
    const platform::ChannelId armRotate{1, platform::ChannelId::Rotate};
    const platform::ChannelId bodyX{0, platform::ChannelId::X};

    platform::Pose start = platform::Pose::rest(c);
    start.setValue(bodyX, 10); // left over from an earlier animation
    struct Case { int ms; double arm, body; };
    // At 250 ms the arm is halfway along the linear key from 0 to 90, so 45. Body x starts at the
    // leftover 10 and is checked for 0 only from kSettleMs on.
    for (const Case k : {Case{0, 0, 10}, Case{250, 45, 0}, Case{500, 90, 0}, Case{900, 90, 0}, Case{5000, 90, 0}}) {
        const platform::Pose p = platform::poseAt(c, lift, start, k.ms);
        EXPECT_NEAR(p.value(armRotate), k.arm, 1e-9) << k.ms;
        if (k.ms >= platform::kSettleMs) {
            EXPECT_NEAR(p.value(bodyX), k.body, 1e-9) << "untouched channels settle to rest, " << k.ms;
        }
    }
    // At 150 ms body x is between the leftover 10 and its rest value 0: settling is gradual.
    EXPECT_GT(platform::poseAt(c, lift, start, 150).value(bodyX), 0);
    EXPECT_LT(platform::poseAt(c, lift, start, 150).value(bodyX), 10);

    // The arm turns about its pivot and follows its parent's shift.
    platform::Pose p = platform::poseAt(c, lift, platform::Pose::rest(c), 500);
    p.setValue(bodyX, 5);
    std::vector<QTransform> t;
    // partTransform reads the transforms already built, so a parent must be pushed before its
    // children.
    t.push_back(p.partTransform(c, 0, t));
    t.push_back(p.partTransform(c, 1, t));
    // The arm tip (38, 15) lies 8 right of the pivot (30, 15). Turning 90° moves it to 8 below the
    // pivot, (30, 23), and the body's shift of 5 then gives (35, 23).
    const QPointF tip = t[1].map(QPointF(38, 15));
    EXPECT_NEAR(tip.x(), 35, 1e-9);
    EXPECT_NEAR(tip.y(), 23, 1e-9);
}

} // namespace
