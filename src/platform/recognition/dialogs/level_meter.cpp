/*
 * A horizontal bar showing a level on a decibel scale with a slowly falling peak mark; setLevel
 * computes both fractions and paintEvent draws them across the width.
 */
#include "platform/recognition/dialogs/level_meter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 14);
}

void LevelMeter::setLevel(double rms)
{
    const double db = rms > 0 ? 20 * std::log10(rms) : -60;
    // −60 to 0 dB maps to 0 to 1: rms 0.1 is −20 dB, a fill of about 0.67; zero or negative rms
    // sits at 0.
    fill_ = std::clamp((db + 60) / 60, 0.0, 1.0);
    // The peak mark falls slowly so that a short sound stays visible.
    peak_ = std::max(fill_, peak_ - 0.02);
    update();
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Shrinking by half a pixel puts the one-pixel border lines on pixel centers.
    const QRectF r = rect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(r, QColor(40, 40, 40));
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0.0, QColor(40, 160, 60));
    g.setColorAt(0.75, QColor(90, 200, 70));
    g.setColorAt(0.9, QColor(230, 200, 40));
    g.setColorAt(1.0, QColor(220, 60, 40));
    p.fillRect(QRectF(r.left(), r.top(), r.width() * fill_, r.height()), g);
    p.setPen(Qt::white);
    const double x = r.left() + r.width() * peak_;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    p.setPen(Qt::gray);
    p.drawRect(r);
}

} // namespace platform
