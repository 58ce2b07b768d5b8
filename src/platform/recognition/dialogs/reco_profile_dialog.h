#pragma once

#include <QDialog>

class QLabel;
class QSlider;

namespace platform {

class SpSharedRecoContext;

// Lets the user set how readily sound counts as speech (sensitivity 1…10). OK saves it in the
// recognizer profile and applies it; failures are shown in the dialog, which then stays open.
class RecoProfileDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecoProfileDialog(SpSharedRecoContext& context, QWidget* parent = nullptr);

    QSlider* sensitivity() const { return sensitivity_; }

    void accept() override;

private:
    SpSharedRecoContext& context_;
    QSlider* sensitivity_;
    QLabel* error_;
};

} // namespace platform
