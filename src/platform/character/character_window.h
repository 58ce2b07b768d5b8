#pragma once

#include "platform/character/character_definition.h"
#include "platform/character/pose.h"

#include <QPoint>
#include <QWidget>

namespace platform {

// The window a character lives in: frameless, transparent around the character, above other
// windows, never taking the focus, and without a taskbar entry. It paints the character in the
// pose it is given; the user can drag it with the mouse.
class CharacterWindow : public QWidget {
    Q_OBJECT
public:
    explicit CharacterWindow(const CharacterDefinition& character);

    // Shows the character in `pose` from the next paint on.
    void setPose(const Pose& pose);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const CharacterDefinition& character_;
    Pose pose_;
    QPoint grab_;
};

} // namespace platform
