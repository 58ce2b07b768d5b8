/*
 * Shows a thought balloon beside a character in a frameless, translucent top-level window that
 * takes no focus. showThought lays out the text, chooses above or below, sizes and places the
 * window, and masks it to the painted shape. paintBalloon draws both the mask and the visible
 * window, so the two match.
 */
#include "platform/character/balloon_window.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace platform {

namespace {
constexpr int kMaxTextWidth = 220;
constexpr int kPadding = 14;
constexpr int kTail = 36; // room for the bubbles
} // namespace

BalloonWindow::BalloonWindow()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    setFont(f);
}

void BalloonWindow::showThought(const QString& text, const QRect& character)
{
    text_ = text;
    const QFontMetrics metrics(font());
    // Text wraps at 220 pixels; the height of 10000 only leaves room for many lines.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap | Qt::AlignCenter, text);
    // A minimum width of 60 keeps short thoughts from making a narrow cloud. The extra 2 pixels in
    // total are a 1-pixel margin on each side.
    const QSize cloud(std::max(bounds.width(), 60) + 2 * kPadding, bounds.height() + 2 * kPadding);
    const QSize total(cloud.width() + 2, cloud.height() + kTail + 2);

    QScreen* screen = QGuiApplication::screenAt(character.center());
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(100000, 100000));
    // The balloon goes below only when it would cross the top of the screen's usable area.
    below_ = character.top() - total.height() < area.top();
    int x = character.center().x() - total.width() / 2;
    // The max handles screens narrower than the balloon, where it sticks to the left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - total.width()));
    const int y = below_ ? character.bottom() : character.top() - total.height();
    // The tail point stays at least 20 pixels from either edge, wherever the character is.
    tailX_ = std::clamp(character.center().x() - x, 20, total.width() - 20);

    textRect_ = QRect(QPoint(1 + kPadding, (below_ ? kTail : 0) + 1 + kPadding), bounds.size());
    textRect_.setWidth(cloud.width() - 2 * kPadding);
    setFixedSize(total);
    QImage shape(total, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        paintBalloon(p);
    }
    // The alpha of the painted balloon becomes the window mask, so only the balloon's own pixels
    // belong to the window.
    setMask(QBitmap::fromImage(shape.createAlphaMask()));
    move(x, y);
    show();
    update();
}

void BalloonWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode clears the translucent background before normal drawing goes over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintBalloon(p);
}

void BalloonWindow::paintBalloon(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());

    const QRectF cloud(1, below_ ? kTail + 1 : 1, width() - 2, height() - kTail - 2);
    const QColor ink(60, 60, 70);
    const QColor paper(255, 253, 231);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(paper);
    p.drawRoundedRect(cloud.adjusted(1, 1, -1, -1), 16, 16);

    // Three bubbles, shrinking towards the character: distance from the cloud and radius.
    const double edge = below_ ? cloud.top() : cloud.bottom();
    const double dir = below_ ? -1 : 1;
    const QPointF bubbles[] = {{9, 6}, {21, 4.5}, {31, 3}};
    for (const QPointF& b : bubbles)
        p.drawEllipse(QPointF(tailX_ - b.x() * 0.3, edge + dir * b.x()), b.y(), b.y());

    p.setPen(ink);
    p.drawText(textRect_, Qt::TextWordWrap | Qt::AlignCenter, text_);
}

} // namespace platform
