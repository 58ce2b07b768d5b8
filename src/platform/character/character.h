#pragma once

#include "platform/audio/pcm.h"
#include "platform/audio/pcm_player.h"
#include "platform/character/agent_request.h"
#include "platform/character/balloon_window.h"
#include "platform/character/character_definition.h"
#include "platform/character/character_window.h"
#include "platform/character/pose.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

namespace platform {

// A loaded character: its window, its request queue and its sounds. Requests (play, show, hide,
// move, think) are queued and carried out one after another; each returns its request object at
// once, and its start and completion are signalled later from the event loop, never from inside
// the call. A hidden character carries out requests without showing anything: they complete at
// once, in order. While it is shown and has nothing to do, the character now and then plays one
// of its idle animations (these are not requests).
class Character : public QObject {
    Q_OBJECT
public:
    // The character `definition` under `name`, hidden, placed at the bottom right of the screen.
    Character(QString name, CharacterDefinition definition, QObject* parent = nullptr);
    ~Character() override;

    const QString& name() const { return name_; }
    const CharacterDefinition& definition() const { return definition_; }

    // Queues the animation `animation` (case-insensitive). Throws PlatformError when the
    // character has no such animation.
    AgentRequestPtr play(const QString& animation);

    // Queues showing the window: with its "Show" animation, or at once in the rest pose when
    // `fast` (or when it has none).
    AgentRequestPtr show(bool fast);

    // Queues hiding: the "Hide" animation first unless `fast` (or when it has none).
    AgentRequestPtr hide(bool fast);

    // Queues moving the window's top left to (x, y) in screen coordinates, taking `speed`
    // milliseconds (0 or a hidden character: at once).
    AgentRequestPtr moveTo(int x, int y, int speed);

    // Queues a thought balloon with `text`, shown for a time that grows with the text.
    AgentRequestPtr think(const QString& text);

    // Stops the request in progress and drops the queued ones whose type is in `types`: a
    // comma-separated list of "Play" (play, show, hide), "Move" and "Speak" (think), or empty
    // for all. Each one stopped completes with the status Interrupted. Throws PlatformError for
    // an unknown type.
    void stopAll(const QString& types);

    // Switches the animations' sound effects; they are heard only when on and a sound output
    // device exists.
    void setSoundEffectsOn(bool on) { soundEffectsOn_ = on; }
    bool soundEffectsOn() const { return soundEffectsOn_; }

    // The names of the character's animations, in the order of its file.
    QStringList animationNames() const { return definition_.animationNames(); }

    bool isVisible() const;
    QPoint position() const;
    const Pose& pose() const { return pose_; }

    // The window the character is drawn in.
    CharacterWindow& window() { return *window_; }

signals:
    void requestStart(const platform::AgentRequestPtr& request);
    void requestComplete(const platform::AgentRequestPtr& request);

private:
    struct Pending {
        AgentRequestPtr request;
        const Animation* animation = nullptr; // Play
        bool fast = false;                    // Show, Hide
        QPoint target;                        // Move
        int durationMs = 0;                   // Move, Think
    };

    AgentRequestPtr enqueue(Pending pending);
    void startNext();
    bool begin(Pending& p); // false when it completed at once
    void startAnimation(const Animation* animation);
    void tick();
    void finishCurrent(AgentRequest::Status status);
    void endHide();
    void notify(bool started, const AgentRequestPtr& request);
    void scheduleIdle();
    void playIdle();
    void playSoundsUpTo(int elapsedMs);

    QString name_;
    CharacterDefinition definition_;
    std::unique_ptr<CharacterWindow> window_;
    std::unique_ptr<BalloonWindow> balloon_;
    std::vector<Pcm> sounds_;
    PcmPlayer soundPlayer_;
    bool soundEffectsOn_ = true;

    std::deque<Pending> queue_;
    std::optional<Pending> current_;
    int nextId_ = 1;

    const Animation* running_ = nullptr; // the animation being played, for a request or idle
    Pose startPose_;
    Pose pose_;
    size_t nextSound_ = 0;
    QPoint moveFrom_;
    QElapsedTimer clock_;
    QTimer frameTimer_;
    QTimer idleTimer_;
};

} // namespace platform
