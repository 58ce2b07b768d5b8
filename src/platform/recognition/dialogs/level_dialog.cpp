/*
 * A dialog that shows the live input level of the microphone chosen in the recognizer profile. The
 * dialog's own AudioCapture reports levels that go straight to the LevelMeter; the purpose only
 * decides whether a reading instruction and the test phrase appear above the meter.
 */
#include "platform/recognition/dialogs/level_dialog.h"

#include "platform/audio/audio_devices.h"
#include "platform/recognition/dialogs/level_meter.h"
#include "platform/recognition/sp_shared_reco_context.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace platform {

QString LevelDialog::testPhrase()
{
    return "The quick brown fox jumps over the lazy dog.";
}

LevelDialog::LevelDialog(SpSharedRecoContext& context, Purpose purpose, QWidget* parent)
    : QDialog(parent), meter_(new LevelMeter(this)), status_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    if (purpose == Purpose::MicrophoneCheck) {
        auto* intro = new QLabel("Read the sentence below aloud in your normal voice. The bar should "
                                 "reach the green part while you speak and fall back when you stop.",
                                 this);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        // The phrase is wrapped in bold markup, so the label shows it as rich text.
        auto* phrase = new QLabel("<b>" + testPhrase() + "</b>", this);
        phrase->setObjectName("testPhrase");
        phrase->setWordWrap(true);
        layout->addWidget(phrase);
    } else {
        layout->addWidget(new QLabel("Input level of the microphone:", this));
    }
    meter_->setObjectName("levelMeter");
    layout->addWidget(meter_);
    status_->setObjectName("status");
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected before capture starts so that the first levels reported already reach the meter.
    connect(&capture_, &AudioCapture::level, meter_, &LevelMeter::setLevel);
    const QAudioDevice device = audioInputById(context.profile().inputDeviceId);
    // The result of start only picks the status text; the rest of the dialog is built the same
    // either way.
    if (capture_.start(device))
        status_->setText("Microphone: " + device.description());
    else
        status_->setText("No microphone was found.");
}

} // namespace platform
