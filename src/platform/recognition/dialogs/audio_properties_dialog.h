#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

namespace platform {

class SpSharedRecoContext;

// Lets the user choose the microphone: the system default or one of the input devices. OK saves
// the choice in the recognizer profile; failures are shown in the dialog, which then stays open.
class AudioPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AudioPropertiesDialog(SpSharedRecoContext& context, QWidget* parent = nullptr);

    QComboBox* devices() const { return devices_; }

    void accept() override;

private:
    SpSharedRecoContext& context_;
    QComboBox* devices_;
    QLabel* error_;
};

} // namespace platform
