/*
 * A device chooser for the recognizer's microphone. The combo box holds a default entry followed
 * by every input device Qt reports, each with the device id as item data; accept copies the chosen
 * id into a copy of the profile and hands it to the context.
 */
#include "platform/recognition/dialogs/audio_properties_dialog.h"

#include "platform/platform_error.h"
#include "platform/recognition/sp_shared_reco_context.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMediaDevices>
#include <QVBoxLayout>

namespace platform {

AudioPropertiesDialog::AudioPropertiesDialog(SpSharedRecoContext& context, QWidget* parent)
    : QDialog(parent), context_(context), devices_(new QComboBox(this)), error_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Microphone used for speech recognition:", this));
    devices_->setObjectName("devices");
    // The default entry comes first, so a count of 1 below means no input device was found.
    devices_->addItem("Default input device", QByteArray());
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        devices_->addItem(d.description(), d.id());
    const int current = devices_->findData(context.profile().inputDeviceId);
    // A stored id that matches no entry falls back to the default entry.
    devices_->setCurrentIndex(current >= 0 ? current : 0);
    layout->addWidget(devices_);
    if (devices_->count() == 1)
        layout->addWidget(new QLabel("No microphone was found.", this));
    error_->setObjectName("error");
    error_->setStyleSheet("color: #b00000");
    error_->setWordWrap(true);
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AudioPropertiesDialog::accept()
{
    RecognizerProfile profile = context_.profile();
    profile.inputDeviceId = devices_->currentData().toByteArray();
    try {
        context_.setProfile(profile);
    } catch (const PlatformError& e) {
        error_->setText(QString::fromStdString(e.what()));
        // Returning before QDialog::accept keeps the dialog open with the message.
        return;
    }
    QDialog::accept();
}

} // namespace platform
