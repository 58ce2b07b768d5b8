#pragma once

#include "platform/character/character_definition.h"
#include "platform/character/pose.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace platform {

// The window a character lives in: frameless, transparent around the character, above other
// windows, never taking the focus, and without a taskbar entry. It paints the character in the
// pose it is given; the user can drag it with the mouse. The window is also shaped to the drawn
// pixels, so that it shows no box on desktops without compositing and clicks beside the
// character go to the window below.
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
    QImage frame_;
    QPoint grab_;
};

} // namespace platform
