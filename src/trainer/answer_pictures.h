#pragma once

#include <QString>

class QWidget;

// The right/wrong pictures of the last answer in the main window's panel pChecks: one 20 × 20
// picture per answer part, part i at left 20 × i + 2, top 2, named "image" + i, the happy face
// for a right part and the sad face for a wrong one (accessible names "верен отговор" and
// "грешен отговор"). The panel owns the pictures.
class AnswerPictures {
public:
    // `iconsFolder` holds happy.gif and sad.gif.
    AnswerPictures(QWidget& panel, QString iconsFolder);

    // Frees every picture in the panel.
    void clear();

    // Adds the picture of part `i`. Throws std::runtime_error naming the file when it cannot be
    // loaded; nothing is added then.
    void add(int i, bool right);

    // Adds the picture of part 0; a file that cannot be loaded leaves the picture empty.
    void addOrEmpty(bool right);

    int count() const;

private:
    QString fileFor(bool right) const;
    void place(int i, bool right, const class QPixmap& picture);

    QWidget& panel_;
    QString iconsFolder_;
};
