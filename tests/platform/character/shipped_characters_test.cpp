/*
 * Checks the three shipped characters, merlin, peedy and genie, each loaded through its own Agent
 * from the characters folder. The first test expects the animations the trainer plays, an idle set
 * and sounds, with Congratulate_2 present only for merlin and genie. The second shows each
 * character and waits for the agent's requestComplete signal. It then grabs the window, checks its
 * size and drawn share, and saves the screenshot beside a sheet of every animation rendered at its
 * midpoint through poseAt and renderCharacter.
 */
#include "platform/character/agent.h"
#include "platform/character/character_renderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Share of the image's pixels that are drawn (not transparent).
double coverage(const QImage& image)
{
    // Converting to ARGB32 first gives every source format an alpha channel to read, so an image
    // stored without alpha counts every pixel as drawn.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 drawn = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x)
            drawn += qAlpha(argb.pixel(x, y)) > 0;
    }
    // Example: a 100×100 image with 2500 pixels of nonzero alpha gives 2500 / 10000 = 0.25.
    return double(drawn) / (double(argb.width()) * argb.height());
}

TEST(ShippedCharacters, HaveTheAnimationsTheTrainerPlays)
{
    struct Case { const char* name; bool congratulate2; };
    // Each case says whether that character's animation list holds Congratulate_2, and the test
    // expects exactly that, so a character gaining or losing it fails.
    for (const Case c : {Case{"merlin", true}, Case{"peedy", false}, Case{"genie", true}}) {
        // A fresh owner widget and agent for each character; both are destroyed at the end of the
        // iteration.
        QWidget owner;
        platform::Agent agent(&owner);
        platform::Character& character =
            agent.characters().load(c.name, QString(VOKABO_CHARS_DIR) + "/" + c.name + ".acs");
        const QStringList names = character.animationNames();
        for (const char* a : {"Show", "Hide", "RestPose", "Wave", "Read", "Suggest", "Congratulate", "Decline",
                              "Think", "Idle1_1"}) {
            EXPECT_TRUE(names.contains(a)) << c.name << " " << a;
        }
        EXPECT_EQ(names.contains("Congratulate_2"), c.congratulate2) << c.name;
        EXPECT_FALSE(character.definition().idle.empty()) << c.name;
        EXPECT_FALSE(character.definition().sounds.empty()) << c.name;
    }
}

// Shows each character in its window, offscreen, and keeps a screenshot of it beside an image of
// every animation halfway through (build/test-output/NAME.png, NAME-animations.png).
TEST(ShippedCharacters, Screenshots)
{
    QDir().mkpath(VOKABO_TEST_OUTPUT_DIR);
    for (const char* name : {"merlin", "peedy", "genie"}) {
        QWidget owner;
        platform::Agent agent(&owner);
        platform::Character& character =
            agent.characters().load(name, QString(VOKABO_CHARS_DIR) + "/" + name + ".acs");
        QSignalSpy done(&agent, &platform::Agent::requestComplete);
        character.show(true);
        // show(true) returns before the character is drawn, so the spy waits up to 2000 ms for
        // requestComplete before the window is grabbed.
        ASSERT_TRUE(done.wait(2000)) << name;
        const QImage shot = character.window().grab().toImage();
        EXPECT_EQ(shot.size(), character.definition().size) << name;
        const double drawn = coverage(shot);
        // Above 0.2 the figure is drawn at all; below 0.9 the window keeps a see-through margin
        // around it.
        EXPECT_GT(drawn, 0.2) << name << " is drawn";
        EXPECT_LT(drawn, 0.9) << name << " has a transparent surround";
        EXPECT_TRUE(shot.save(QString(VOKABO_TEST_OUTPUT_DIR) + "/" + name + ".png"));

        const platform::CharacterDefinition& def = character.definition();
        // One cell per animation, side by side, each the character's size; the light fill shows
        // through wherever a render is transparent.
        QImage sheet(def.size.width() * int(def.animations.size()), def.size.height(), QImage::Format_ARGB32);
        sheet.fill(QColor(220, 230, 240));
        QPainter painter(&sheet);
        for (size_t i = 0; i < def.animations.size(); ++i) {
            const auto& a = def.animations[i];
            // Each animation starts from the rest pose and is sampled at half its length, so a
            // 1000 ms animation is drawn as it stands at 500 ms.
            const platform::Pose pose = platform::poseAt(def, a, platform::Pose::rest(def), a.durationMs / 2);
            painter.drawImage(int(i) * def.size.width(), 0, platform::renderCharacter(def, pose));
        }
        // The painter is ended before saving, so the sheet holds the finished drawing.
        painter.end();
        EXPECT_TRUE(sheet.save(QString(VOKABO_TEST_OUTPUT_DIR) + "/" + name + "-animations.png"));
    }
}

} // namespace
