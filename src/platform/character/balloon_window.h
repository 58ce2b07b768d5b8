#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace platform {

// A thought balloon: a cloud with the text inside and small bubbles leading to the character,
// in a frameless, transparent window above other windows that never takes the focus, shaped to
// what it draws.
class BalloonWindow : public QWidget {
    Q_OBJECT
public:
    BalloonWindow();

    // Shows `text` beside a character whose window is at `character`: above it when the screen
    // has room there, below it otherwise, kept inside the screen.
    void showThought(const QString& text, const QRect& character);

    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBalloon(QPainter& painter) const;

    QString text_;
    QRect textRect_;
    bool below_ = false; // the balloon is below the character, the bubbles lead up
    int tailX_ = 0;      // where the bubbles meet the balloon, in window coordinates
};

} // namespace platform
