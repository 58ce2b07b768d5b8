/*
 * A frameless, always-on-top window that shows one pre-rendered frame of a character. setPose
 * renders the frame and shapes the window to its opaque pixels, paintEvent just copies it, and the
 * two mouse handlers share the grab offset. The definition is kept by reference, so it must
 * outlive the window.
 */
#include "platform/character/character_window.h"

#include "platform/character/character_renderer.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

namespace platform {

CharacterWindow::CharacterWindow(const CharacterDefinition& character)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      character_(character)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(character.size);
    setWindowTitle(character.name);
    setPose(Pose::rest(character));
}

void CharacterWindow::setPose(const Pose& pose)
{
    frame_ = renderCharacter(character_, pose);
    const QRegion shape(QBitmap::fromImage(frame_.createAlphaMask()));
    // An empty mask would mean "no mask" and show the whole box; keep one pixel instead.
    setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
    update();
}

void CharacterWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode replaces the window's pixels with the frame's, transparent ones included,
    // instead of blending over old content.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, frame_);
}

void CharacterWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        grab_ = event->globalPosition().toPoint() - pos();
}

void CharacterWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - grab_);
}

} // namespace platform
