/*
 * Places right/wrong pictures as QLabels directly in the panel, which owns them, and counts or
 * frees them. add loads the face and throws when it cannot, addOrEmpty accepts a missing file, and
 * both go through place for position, name and accessible name.
 */
#include "trainer/answer_pictures.h"

#include <QLabel>
#include <QPixmap>
#include <stdexcept>

AnswerPictures::AnswerPictures(QWidget& panel, QString iconsFolder) : panel_(panel), iconsFolder_(std::move(iconsFolder)) {}

QString AnswerPictures::fileFor(bool right) const
{
    return iconsFolder_ + (right ? QStringLiteral("/happy.gif") : QStringLiteral("/sad.gif"));
}

void AnswerPictures::clear()
{
    // Deletes every direct QLabel child of the panel, whether or not it was placed here; count
    // sees the same set.
    for (QLabel* picture : panel_.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        delete picture;
}

void AnswerPictures::place(int i, bool right, const QPixmap& picture)
{
    auto* label = new QLabel(&panel_);
    label->setObjectName(QStringLiteral("image%1").arg(i));
    label->setAccessibleName(right ? QStringLiteral("верен отговор") : QStringLiteral("грешен отговор"));
    // Part 3 sits at x = 62, y = 2, in a 20 by 20 box.
    label->setGeometry(20 * i + 2, 2, 20, 20);
    if (!picture.isNull())
        label->setPixmap(picture.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A child added to a panel that is already visible stays hidden until shown.
    label->show();
}

void AnswerPictures::add(int i, bool right)
{
    const QString file = fileFor(right);
    // The file is loaded again on every call; nothing is cached.
    const QPixmap picture(file);
    if (picture.isNull())
        throw std::runtime_error("Cannot open file \"" + file.toStdString() + "\"");
    place(i, right, picture);
}

void AnswerPictures::addOrEmpty(bool right)
{
    place(0, right, QPixmap(fileFor(right)));
}

int AnswerPictures::count() const
{
    return static_cast<int>(panel_.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size());
}
