/*
 * Runs one character's requests one at a time. Each request waits in queue_ as a Pending entry.
 * startNext moves the front entry into current_, and begin either finishes it at once or starts
 * timed work. The shared frame timer calls tick, which advances either the running animation
 * (running_) or a move or thought timed by clock_. When that work ends, tick calls finishCurrent
 * and then startNext. running_ set while current_ is empty means an idle animation. The idle timer
 * starts one only when nothing is queued or running, and start and completion signals are always
 * posted through the event loop.
 */
#include "platform/character/character.h"

#include "platform/audio/audio_devices.h"
#include "platform/character/sound_effect.h"
#include "platform/platform_error.h"

#include <QGuiApplication>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>

namespace platform {

namespace {

// One tick every 16 ms, about 60 frames a second, drives animations, moves and thought timeouts.
constexpr int kFrameMs = 16;
// The idle delay is drawn from 7000 up to, but not including, 14000 ms.
constexpr int kIdleMinMs = 7000;
constexpr int kIdleMaxMs = 14000;

// How long a thought stays: long enough to read it.
int thoughtDurationMs(const QString& text)
{
    // For example, 10 characters give 2200, raised to 2500; 50 characters give 5000; 120
    // characters give 9900, cut to 9000.
    return std::clamp(1500 + 70 * int(text.size()), 2500, 9000);
}

// Stop-all type of a request kind.
QString typeOf(AgentRequest::Kind kind)
{
    // Play, Show and Hide all fall under "play", so stopAll("Play") also stops showing and hiding.
    switch (kind) {
    case AgentRequest::Kind::Move:
        return "move";
    case AgentRequest::Kind::Think:
        return "speak";
    default:
        return "play";
    }
}

} // namespace

// The initializers use definition_, not the moved-from parameter; this works only because
// definition_ is declared before window_ and pose_.
Character::Character(QString name, CharacterDefinition definition, QObject* parent)
    : QObject(parent),
      name_(std::move(name)),
      definition_(std::move(definition)),
      window_(std::make_unique<CharacterWindow>(definition_)),
      balloon_(std::make_unique<BalloonWindow>()),
      pose_(Pose::rest(definition_))
{
    // sounds_ keeps the order of definition_.sounds, so a SoundCue's sound index selects its
    // rendered Pcm directly.
    for (const SoundDefinition& s : definition_.sounds)
        sounds_.push_back(renderSound(s));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Puts the window's right and bottom edges 40 px inside the screen's available area.
        window_->move(area.right() - definition_.size.width() - 40, area.bottom() - definition_.size.height() - 40);
    }
    window_->setPose(pose_);
    frameTimer_.setInterval(kFrameMs);
    connect(&frameTimer_, &QTimer::timeout, this, &Character::tick);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &Character::playIdle);
}

Character::~Character() = default;

bool Character::isVisible() const
{
    return window_->isVisible();
}

QPoint Character::position() const
{
    return window_->pos();
}

AgentRequestPtr Character::play(const QString& animation)
{
    // Lookup ignores case, but the request carries the animation's name as spelled in the file.
    const Animation* a = definition_.animation(animation);
    if (!a)
        throw PlatformError(("Character " + name_ + ": no animation \"" + animation + "\"").toStdString());
    Pending p;
    p.request = std::make_shared<AgentRequest>(nextId_++, AgentRequest::Kind::Play, a->name);
    p.animation = a;
    return enqueue(std::move(p));
}

AgentRequestPtr Character::show(bool fast)
{
    Pending p;
    p.request = std::make_shared<AgentRequest>(nextId_++, AgentRequest::Kind::Show, QString());
    p.fast = fast;
    return enqueue(std::move(p));
}

AgentRequestPtr Character::hide(bool fast)
{
    Pending p;
    p.request = std::make_shared<AgentRequest>(nextId_++, AgentRequest::Kind::Hide, QString());
    p.fast = fast;
    return enqueue(std::move(p));
}

AgentRequestPtr Character::moveTo(int x, int y, int speed)
{
    Pending p;
    p.request = std::make_shared<AgentRequest>(nextId_++, AgentRequest::Kind::Move, QString());
    p.target = QPoint(x, y);
    // A negative speed becomes 0, which begin treats as an immediate jump.
    p.durationMs = std::max(speed, 0);
    return enqueue(std::move(p));
}

AgentRequestPtr Character::think(const QString& text)
{
    Pending p;
    p.request = std::make_shared<AgentRequest>(nextId_++, AgentRequest::Kind::Think, text);
    p.durationMs = thoughtDurationMs(text);
    return enqueue(std::move(p));
}

AgentRequestPtr Character::enqueue(Pending pending)
{
    // The pointer is kept before the move because startNext may start and even finish this request
    // before enqueue returns.
    AgentRequestPtr request = pending.request;
    queue_.push_back(std::move(pending));
    startNext();
    return request;
}

void Character::startNext()
{
    // begin returning false means the request is already done, so the loop goes on; a hidden
    // character thus runs through its whole queue in one call.
    while (!current_ && !queue_.empty()) {
        idleTimer_.stop();
        // An idle animation in progress gives way; the pose carries on from where it is.
        running_ = nullptr;
        current_ = std::move(queue_.front());
        queue_.pop_front();
        current_->request->setStatus(AgentRequest::Status::InProgress);
        notify(true, current_->request);
        if (!begin(*current_))
            finishCurrent(AgentRequest::Status::Complete);
    }
    // The frame timer stops only when neither a request nor an animation needs ticks.
    if (!current_ && !running_)
        frameTimer_.stop();
    if (!current_)
        scheduleIdle();
}

bool Character::begin(Pending& p)
{
    switch (p.request->kind()) {
    case AgentRequest::Kind::Play:
        if (!isVisible())
            return false;
        startAnimation(p.animation);
        return true;
    case AgentRequest::Kind::Show: {
        if (isVisible())
            return false;
        const Animation* a = p.fast ? nullptr : definition_.animation("Show");
        pose_ = Pose::rest(definition_);
        if (a)
            pose_ = poseAt(definition_, *a, pose_, 0);
        window_->setPose(pose_);
        window_->show();
        if (!a)
            return false;
        startAnimation(a);
        return true;
    }
    case AgentRequest::Kind::Hide: {
        if (!isVisible())
            return false;
        const Animation* a = p.fast ? nullptr : definition_.animation("Hide");
        if (!a) {
            endHide();
            return false;
        }
        startAnimation(a);
        return true;
    }
    case AgentRequest::Kind::Move:
        // A hidden window or a zero duration jumps straight to the target.
        if (!isVisible() || p.durationMs == 0) {
            window_->move(p.target);
            return false;
        }
        moveFrom_ = window_->pos();
        clock_.start();
        frameTimer_.start();
        return true;
    case AgentRequest::Kind::Think:
        if (!isVisible())
            return false;
        // The balloon is placed from the window's current geometry, and tick hides it after
        // durationMs.
        balloon_->showThought(p.request->detail(), window_->geometry());
        clock_.start();
        frameTimer_.start();
        return true;
    }
    // Reached only for a kind the switch does not handle, which then counts as done at once.
    return false;
}

void Character::startAnimation(const Animation* animation)
{
    running_ = animation;
    // poseAt works from startPose_, so an animation continues from wherever the last one, for
    // example an interrupted idle, left the pose.
    startPose_ = pose_;
    nextSound_ = 0;
    clock_.start();
    frameTimer_.start();
    // Draws the frame at t = 0 at once instead of waiting one timer interval.
    tick();
}

void Character::tick()
{
    const int elapsed = int(clock_.elapsed());
    if (running_) {
        // t is capped, so a late final tick still draws the exact last frame.
        const int t = std::min(elapsed, running_->durationMs);
        pose_ = poseAt(definition_, *running_, startPose_, t);
        window_->setPose(pose_);
        playSoundsUpTo(t);
        if (elapsed < running_->durationMs)
            return;
        running_ = nullptr;
        if (!current_) { // an idle animation ended
            frameTimer_.stop();
            scheduleIdle();
            return;
        }
        // Hiding takes effect only after the "Hide" animation has played out.
        if (current_->request->kind() == AgentRequest::Kind::Hide)
            endHide();
        finishCurrent(AgentRequest::Status::Complete);
        startNext();
        return;
    }
    if (!current_)
        return;
    const int duration = current_->durationMs;
    if (current_->request->kind() == AgentRequest::Kind::Move) {
        // The fraction is elapsed over duration, before easing; for example, 500 ms of a 1000 ms
        // move gives 0.5.
        const double f = ease(Easing::InOut, duration > 0 ? double(elapsed) / duration : 1);
        const QPointF at = QPointF(moveFrom_) + (QPointF(current_->target) - QPointF(moveFrom_)) * f;
        window_->move(at.toPoint());
    }
    // A thought changes nothing per frame; it only waits out its duration.
    if (elapsed >= duration) {
        if (current_->request->kind() == AgentRequest::Kind::Think)
            balloon_->hide();
        finishCurrent(AgentRequest::Status::Complete);
        startNext();
    }
}

void Character::endHide()
{
    window_->hide();
    balloon_->hide();
    pose_ = Pose::rest(definition_);
    window_->setPose(pose_);
}

void Character::finishCurrent(AgentRequest::Status status)
{
    if (!current_)
        return;
    current_->request->setStatus(status);
    notify(false, current_->request);
    // The request object outlives the reset because notify's lambda holds its own shared pointer.
    current_.reset();
}

void Character::stopAll(const QString& types)
{
    QStringList wanted;
    // Types are trimmed and lower-cased, and empty items are skipped: " Play , speak" gives
    // ["play", "speak"], and "" or "," means all.
    for (const QString& t : types.split(',', Qt::SkipEmptyParts)) {
        const QString type = t.trimmed().toLower();
        if (type != "play" && type != "move" && type != "speak")
            throw PlatformError(("Character " + name_ + ": cannot stop requests of type \"" + t + "\"").toStdString());
        wanted.append(type);
    }
    auto matches = [&](const Pending& p) { return wanted.isEmpty() || wanted.contains(typeOf(p.request->kind())); };

    if (current_ && matches(*current_)) {
        if (current_->request->kind() == AgentRequest::Kind::Think)
            balloon_->hide();
        // Clearing running_ freezes the pose where it is; an interrupted Hide leaves the window
        // shown.
        running_ = nullptr;
        frameTimer_.stop();
        finishCurrent(AgentRequest::Status::Interrupted);
    }
    // Queued matches are erased in place, and each is notified as Interrupted in queue order.
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (matches(*it)) {
            it->request->setStatus(AgentRequest::Status::Interrupted);
            notify(false, it->request);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    // Starts the first request that survived, or schedules idle when none is left.
    startNext();
}

void Character::notify(bool started, const AgentRequestPtr& request)
{
    // Always through the event loop: a caller never sees a notification inside its own call.
    QMetaObject::invokeMethod(
        this,
        [this, started, request] {
            if (started)
                emit requestStart(request);
            else
                emit requestComplete(request);
        },
        Qt::QueuedConnection);
}

void Character::scheduleIdle()
{
    // Idle plays only while the character is shown, has idle animations and is doing nothing.
    if (isVisible() && !definition_.idle.empty() && !running_ && !current_)
        idleTimer_.start(QRandomGenerator::global()->bounded(kIdleMinMs, kIdleMaxMs));
}

void Character::playIdle()
{
    // State is checked again because the character may have been hidden or given work since the
    // timer started.
    if (!isVisible() || current_ || running_ || definition_.idle.empty())
        return;
    const int pick = QRandomGenerator::global()->bounded(int(definition_.idle.size()));
    // idle holds indexes into animations; the pointer stays valid because definition_ is never
    // changed after construction.
    startAnimation(&definition_.animations[size_t(definition_.idle[size_t(pick)])]);
}

void Character::playSoundsUpTo(int elapsedMs)
{
    // Starts every cue due by t, so several cues passed in one tick all play; this relies on the
    // parser's time-sorted cues.
    while (nextSound_ < running_->sounds.size() && running_->sounds[nextSound_].atMs <= elapsedMs) {
        const int sound = running_->sounds[nextSound_++].sound;
        // A cue is used up even when muted, so turning sound on mid-animation does not replay
        // earlier cues.
        if (soundEffectsOn_ && waveOutputDeviceCount() > 0)
            soundPlayer_.start(sounds_[size_t(sound)], QMediaDevices::defaultAudioOutput());
    }
}

} // namespace platform
