#include "platform/character/character_window.h"

#include "platform/character/character_renderer.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

CharacterWindow::CharacterWindow(const CharacterDefinition& character)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      character_(character),
      pose_(Pose::rest(character))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(character.size);
    setWindowTitle(character.name);
}

void CharacterWindow::setPose(const Pose& pose)
{
    pose_ = pose;
    update();
}

void CharacterWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintCharacter(painter, character_, pose_);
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
