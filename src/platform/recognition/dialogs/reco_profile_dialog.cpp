/*
 * Shows a 1…10 slider that starts at the context's current sensitivity and, on OK, writes the
 * choice back through the context. The slider and the error label are made in the initializer list
 * with the dialog as parent, so Qt deletes them with it. accept copies the whole stored profile
 * and changes only its sensitivity, so the input device setting is kept. A PlatformError from
 * setProfile is shown in the red label and the dialog stays open.
 */
#include "platform/recognition/dialogs/reco_profile_dialog.h"

#include "platform/platform_error.h"
#include "platform/recognition/sp_shared_reco_context.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace platform {

RecoProfileDialog::RecoProfileDialog(SpSharedRecoContext& context, QWidget* parent)
    : QDialog(parent), context_(context), sensitivity_(new QSlider(Qt::Horizontal, this)), error_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("Sensitivity of speech detection. Raise it when quiet speech is missed; "
                             "lower it when background noise is taken for speech.",
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    sensitivity_->setObjectName("sensitivity");
    sensitivity_->setRange(RecognizerProfile::kMinSensitivity, RecognizerProfile::kMaxSensitivity);
    sensitivity_->setTickPosition(QSlider::TicksBelow);
    sensitivity_->setValue(context.profile().sensitivity);
    auto* row = new QGridLayout;
    row->addWidget(new QLabel("Low", this), 0, 0);
    row->addWidget(sensitivity_, 0, 1);
    row->addWidget(new QLabel("High", this), 0, 2);
    layout->addLayout(row);

    error_->setObjectName("error");
    error_->setStyleSheet("color: #b00000");
    error_->setWordWrap(true);
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void RecoProfileDialog::accept()
{
    RecognizerProfile profile = context_.profile();
    profile.sensitivity = sensitivity_->value();
    try {
        context_.setProfile(profile);
    } catch (const PlatformError& e) {
        error_->setText(QString::fromStdString(e.what()));
        return;
    }
    // Reached only when setProfile returned, so the dialog closes only after the profile was saved
    // and applied.
    QDialog::accept();
}

} // namespace platform
