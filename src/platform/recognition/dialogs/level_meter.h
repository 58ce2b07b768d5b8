#pragma once

#include <QWidget>

namespace platform {

// A horizontal bar showing a sound level on a decibel scale (−60 dB … 0 dB), green where speech
// should be, yellow near the top, with the recent peak marked.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget* parent = nullptr);

    // Shows `rms` (0…1 of full scale).
    void setLevel(double rms);

    // The shown level as a fraction of the bar, 0…1.
    double fill() const { return fill_; }

    QSize sizeHint() const override { return {240, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fill_ = 0;
    double peak_ = 0;
};

} // namespace platform
