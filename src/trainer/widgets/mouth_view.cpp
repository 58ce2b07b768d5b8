/*
 * Holds up to sixteen mouth pictures read from a folder and paints the one chosen for a viseme,
 * with an optional overlay drawn over it at the same origin.
 */
#include "trainer/widgets/mouth_view.h"

#include <QPainter>

#include "trainer/speech_output_rules.h"

MouthView::MouthView(QWidget* parent) : QWidget(parent) {}

void MouthView::loadPictures(const QString& folder)
{
    pictures_.clear();
    for (int i = 0; i < 16; ++i)
        pictures_.emplace_back(folder + QStringLiteral("/mouth%1.png").arg(i, 2, 10, QLatin1Char('0')));
    update();
}

void MouthView::showViseme(int viseme)
{
    picture_ = mouthPictureForViseme(viseme);
    overlay_ = mouthOverlay(picture_);
    // repaint() paints at once instead of waiting for the event loop to handle a queued update.
    repaint();
}

void MouthView::drawPicture(QPainter& painter, int number) const
{
    if (number >= 0 && static_cast<size_t>(number) < pictures_.size() && !pictures_[static_cast<size_t>(number)].isNull())
        painter.drawPixmap(0, 0, pictures_[static_cast<size_t>(number)]);
}

void MouthView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawPicture(painter, picture_);
    if (overlay_)
        drawPicture(painter, *overlay_);
}
