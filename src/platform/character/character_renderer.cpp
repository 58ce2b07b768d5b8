/*
 * Draws a character into a painter or into a new transparent image. Parts are drawn in stored
 * order, each with a transform and opacity built on its parent's already computed entries;
 * renderCharacter only sizes the image and sets the scale.
 */
#include "platform/character/character_renderer.h"

#include <QPainter>

namespace platform {

void paintCharacter(QPainter& painter, const CharacterDefinition& character, const Pose& pose)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform base = painter.transform();
    const double baseOpacity = painter.opacity();
    std::vector<QTransform> transforms;
    std::vector<double> opacities;
    transforms.reserve(character.parts.size());
    opacities.reserve(character.parts.size());
    for (size_t i = 0; i < character.parts.size(); ++i) {
        // Entries are pushed before the visibility test, so skipped parts still keep the vectors
        // indexed by part for their children.
        transforms.push_back(pose.partTransform(character, i, transforms));
        opacities.push_back(pose.partOpacity(character, i, opacities));
        if (opacities.back() <= 0.001)
            continue;
        // The part's transform is applied first, then whatever transform the painter already had.
        painter.setTransform(transforms.back() * base);
        painter.setOpacity(baseOpacity * opacities.back());
        for (const Shape& s : character.parts[i].shapes) {
            painter.setBrush(s.fill ? *s.fill : QBrush(Qt::NoBrush));
            painter.setPen(s.stroke ? *s.stroke : QPen(Qt::NoPen));
            painter.drawPath(s.path);
        }
    }
    painter.restore();
}

QImage renderCharacter(const CharacterDefinition& character, const Pose& pose, double scale)
{
    // toSize rounds, so a 100 by 150 frame at scale 1.5 gives a 150 by 225 image.
    QImage image((QSizeF(character.size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paintCharacter(painter, character, pose);
    return image;
}

} // namespace platform
