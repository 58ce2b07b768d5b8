#pragma once

#include <QPixmap>
#include <QWidget>
#include <optional>
#include <vector>

// The paint box of the mouth pictures: shows the mouth for the viseme being heard, from a list
// of 128 × 128 pictures (0 resting, 1–13 mouth shapes, 14 and 15 overlays). A picture that the
// list does not hold draws nothing.
class MouthView : public QWidget {
    Q_OBJECT
public:
    explicit MouthView(QWidget* parent = nullptr);

    // Loads pictures 0–15 from `folder`/mouthNN.png; missing files leave gaps.
    void loadPictures(const QString& folder);
    const std::vector<QPixmap>& pictures() const { return pictures_; }

    // Shows the mouth for viseme id `viseme` (0–21), with its overlay where it has one.
    void showViseme(int viseme);

    int picture() const { return picture_; }
    std::optional<int> overlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawPicture(class QPainter& painter, int number) const;

    std::vector<QPixmap> pictures_;
    int picture_ = 0;
    std::optional<int> overlay_;
};
