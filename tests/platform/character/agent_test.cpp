/*
 * Tests the animated character agent through a fixture that writes a small character file and logs
 * every requestStart and requestComplete signal the agent emits. The file has short animations and
 * one 5-second "Slow" animation, so a test can tell a request that ran from one that was cut short
 * or skipped. Calls such as play, show and moveTo return an AgentRequestPtr at once. Starts and
 * completions arrive later through the Qt event loop, which waitFor pumps until the wanted
 * completion is logged. The tests check queue order, stopAll with and without a type, hidden
 * characters, the thought balloon, name lookup and loading errors, and a disconnected agent.
 */
#include "platform/character/agent.h"
#include "platform/character/balloon_window.h"
#include "platform/platform_error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using platform::Agent;
using platform::AgentRequest;
using platform::AgentRequestPtr;
using platform::Character;
using platform::PlatformError;
using Status = AgentRequest::Status;

// A character file with short animations, and an agent owned by a window, recording every
// notification it delivers.
class AgentFixture : public ::testing::Test {
protected:
    // owner_ is declared before agent_, so it exists when the initialiser passes &owner_. The
    // agent then belongs to owner_ and is deleted with it.
    AgentFixture() : agent_(new Agent(&owner_))
    {
        QFile f(dir_.filePath("tiny.acs"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format": "vokabo-character", "version": 1, "name": "Tiny", "size": [40, 40],
            "parts": [{"name": "body", "pivot": [20, 20], "shapes": [{"rect": [10, 10, 20, 20, 2], "fill": "#336699"}]}],
            "animations": [
              {"name": "Show", "duration": 30, "tracks": {"body.opacity": [[0, 0], [30, 1]]}},
              {"name": "Hide", "duration": 30, "tracks": {"body.opacity": [[30, 0]]}},
              {"name": "RestPose", "duration": 20, "tracks": {}},
              {"name": "Wave", "duration": 40, "tracks": {"body.rotate": [[20, 10], [40, 0]]}},
              {"name": "Read", "duration": 40, "tracks": {"body.y": [[20, 3]]}},
              {"name": "Slow", "duration": 5000, "tracks": {"body.x": [[5000, 10]]}}],
            "idle": []})");
        f.close();
        // Both slots append to log_, start = true for requestStart, so the log keeps the exact
        // delivery order of starts and completions.
        QObject::connect(agent_, &Agent::requestStart, [this](const AgentRequestPtr& r) { log_.push_back({true, r}); });
        QObject::connect(agent_, &Agent::requestComplete, [this](const AgentRequestPtr& r) { log_.push_back({false, r}); });
    }

    // The character is registered as "Tiny"; a second call fails because the name is taken.
    Character& load() { return agent_->characters().load("Tiny", dir_.filePath("tiny.acs")); }

    // Runs the event loop until `request` has completed (or a few seconds passed).
    void waitFor(const AgentRequestPtr& request)
    {
        QElapsedTimer clock;
        clock.start();
        // Each pass handles events for at most 10 ms, up to 5 s in all. ASSERT_TRUE inside this
        // helper ends only the helper, so callers go on after a timeout.
        while (!completed(request) && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(completed(request));
    }

    bool completed(const AgentRequestPtr& request) const
    {
        // The match is by pointer, so only the very request object counts as completed.
        return std::any_of(log_.begin(), log_.end(), [&](const Entry& e) { return !e.start && e.request == request; });
    }

    // The completions in the order they were delivered.
    std::vector<AgentRequestPtr> completions() const
    {
        std::vector<AgentRequestPtr> out;
        for (const Entry& e : log_) {
            if (!e.start)
                out.push_back(e.request);
        }
        return out;
    }

    // The text of the thought balloon on screen; empty when none is shown.
    static QString visibleBalloon()
    {
        // Only a visible BalloonWindow among the top-level widgets counts, so a hidden balloon
        // reads as empty.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<platform::BalloonWindow*>(w); b && b->isVisible())
                return b->text();
        }
        return {};
    }

    struct Entry {
        bool start;
        AgentRequestPtr request;
    };
    QTemporaryDir dir_;
    QWidget owner_;
    Agent* agent_;
    std::vector<Entry> log_;
};

TEST_F(AgentFixture, PlaysQueuedRequestsInOrderAndReportsTheSameObjects)
{
    Character& c = load();
    const AgentRequestPtr show = c.show(false);
    const AgentRequestPtr wave = c.play("Wave");
    // The lower-case "read" still finds the "Read" animation, as its detail() shows below.
    const AgentRequestPtr read = c.play("read");
    const AgentRequestPtr rest = c.play("RestPose");
    EXPECT_TRUE(log_.empty()) << "nothing is reported inside the calls";
    EXPECT_EQ(read->status(), Status::Pending);
    waitFor(rest);

    const std::vector<AgentRequestPtr> expected = {show, wave, read, rest};
    EXPECT_EQ(completions(), expected) << "completed in order, as the very objects returned";
    // Eight entries are four starts and four completions. Alternating start/complete shows that no
    // request started before the previous one completed.
    ASSERT_EQ(log_.size(), 8u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(log_[2 * i].start) << "each starts after the one before completed";
        EXPECT_EQ(log_[2 * i].request, expected[i]);
        EXPECT_EQ(expected[i]->status(), Status::Complete);
    }
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(read->detail(), "Read");
}

TEST_F(AgentFixture, StopAllDropsQueuedRequests)
{
    Character& c = load();
    waitFor(c.show(true));
    const AgentRequestPtr slow = c.play("Slow");
    const AgentRequestPtr wave = c.play("Wave");
    const AgentRequestPtr move = c.moveTo(10, 10, 0);
    // Clearing the log keeps only what follows stopAll. Slow is running by then, while wave and
    // move are still queued.
    log_.clear();
    c.stopAll("");
    EXPECT_TRUE(log_.empty()) << "reported from the event loop, not inside stopAll";
    const AgentRequestPtr rest = c.play("RestPose");
    waitFor(rest);

    const std::vector<AgentRequestPtr> expected = {slow, wave, move, rest};
    EXPECT_EQ(completions(), expected);
    for (const auto& r : {slow, wave, move})
        EXPECT_EQ(r->status(), Status::Interrupted);
    EXPECT_EQ(rest->status(), Status::Complete);
    // Slow may have started before stopAll, but the queued wave and move must never start.
    for (const Entry& e : log_)
        EXPECT_FALSE(e.start && (e.request == wave || e.request == move)) << "dropped requests never start";
}

TEST_F(AgentFixture, StopAllByType)
{
    Character& c = load();
    waitFor(c.show(true));
    const QPoint before = c.position();
    const AgentRequestPtr slow = c.play("Slow");
    const AgentRequestPtr move = c.moveTo(50, 60, 0);
    const AgentRequestPtr wave = c.play("Wave");
    // Type names are matched without regard to case ("play"), and an unknown type such as "Dance"
    // throws.
    c.stopAll("Move");
    EXPECT_THROW(c.stopAll("Dance"), PlatformError);
    c.stopAll("play");
    waitFor(wave);
    EXPECT_EQ(move->status(), Status::Interrupted);
    EXPECT_EQ(slow->status(), Status::Interrupted);
    // The queued move was dropped before it ran, so the character stays where it was.
    EXPECT_EQ(c.position(), before) << "the move never ran";
}

TEST_F(AgentFixture, HiddenCharacterCompletesRequestsAtOnceInOrder)
{
    Character& c = load();
    EXPECT_FALSE(c.isVisible());
    const AgentRequestPtr slow = c.play("Slow");
    const AgentRequestPtr think = c.think("Вие приключихте упражнението");
    const AgentRequestPtr move = c.moveTo(120, 130, 20);
    QElapsedTimer clock;
    clock.start();
    waitFor(move);
    // The Slow animation alone lasts 5 s, so finishing under 2 s shows hidden requests complete
    // without playing.
    EXPECT_LT(clock.elapsed(), 2000) << "far less than the animations would take";
    // The move still takes effect, so a hidden character ends at its target.
    EXPECT_EQ(completions(), (std::vector<AgentRequestPtr>{slow, think, move}));
    EXPECT_EQ(c.position(), QPoint(120, 130));
}

TEST_F(AgentFixture, ShowMoveThinkHide)
{
    Character& c = load();
    waitFor(c.show(false));
    EXPECT_TRUE(c.isVisible());
    waitFor(c.moveTo(200, 150, 60));
    EXPECT_EQ(c.position(), QPoint(200, 150));

    const AgentRequestPtr think = c.think("Вие приключихте упражнението");
    // A think request stays InProgress while its balloon is shown.
    EXPECT_EQ(think->status(), Status::InProgress);
    EXPECT_EQ(visibleBalloon(), "Вие приключихте упражнението");
    // A think request is stopped by the "Speak" type.
    c.stopAll("Speak");
    waitFor(think);
    EXPECT_EQ(think->status(), Status::Interrupted);
    EXPECT_EQ(visibleBalloon(), "") << "the balloon goes with its request";

    waitFor(c.hide(false));
    EXPECT_FALSE(c.isVisible());
}

TEST_F(AgentFixture, LoadingUnloadingAndBadCalls)
{
    Character& c = load();
    // The names come back in file order.
    EXPECT_EQ(c.animationNames(), (QStringList{"Show", "Hide", "RestPose", "Wave", "Read", "Slow"}));
    EXPECT_THROW(c.play("Congratulate_2"), PlatformError);
    EXPECT_THROW(load(), PlatformError) << "the name is taken";
    // Lookup is case-insensitive: "TINY" finds the character loaded as "Tiny".
    EXPECT_EQ(&agent_->characters().character("TINY"), &c);
    EXPECT_THROW(agent_->characters().character("merlin"), PlatformError);
    EXPECT_THROW(agent_->characters().load("broken", dir_.filePath("missing.acs")), PlatformError);
    EXPECT_FALSE(agent_->characters().unload("merlin"));
    // unload reports whether a character was removed: false for an unknown name, true here, after
    // which no names remain.
    EXPECT_TRUE(agent_->characters().unload("tiny"));
    EXPECT_TRUE(agent_->characters().names().isEmpty());

    QFile damaged(dir_.filePath("damaged.acs"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The document is cut off inside "parts", so loading it must throw.
    damaged.write("{\"format\": \"vokabo-character\", \"version\": 1, \"parts\": [");
    damaged.close();
    EXPECT_THROW(agent_->characters().load("damaged", damaged.fileName()), PlatformError);
}

TEST_F(AgentFixture, DisconnectedAgentDeliversNoNotifications)
{
    Character& c = load();
    // While disconnected the agent still plays requests but emits no signals. The first request is
    // found Complete later even though its completion was never logged.
    agent_->setConnected(false);
    EXPECT_FALSE(agent_->connected());
    const AgentRequestPtr first = c.play("Wave");
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(log_.empty());
    agent_->setConnected(true);
    waitFor(c.play("Read"));
    EXPECT_EQ(first->status(), Status::Complete);
}

} // namespace
