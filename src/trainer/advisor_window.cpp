/*
 * Shows the advisor text in a read-only memo above a check box and an OK button. The constructor
 * fills the memo, loads the check box from the settings and shows the window when
 * advisorShowsAtStart agrees; OK only hides it, and the destructor saves the check box.
 */
#include "trainer/advisor_window.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "trainer/ini_file.h"

namespace {
const QString kSection = QStringLiteral("Error");
const QString kKey = QStringLiteral("Show");
} // namespace

AdvisorWindow::AdvisorWindow(const MissingComponents& missing, IniFile& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), settings_(settings)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Съветник"));
    setFixedSize(426, 393);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setGeometry(8, 16, 410, 297);
    memo_->setReadOnly(true);

    checkBox_ = new QCheckBox(QStringLiteral("Не показвай повече съветника."), this);
    checkBox_->setObjectName(QStringLiteral("CheckBox1"));
    checkBox_->setGeometry(8, 319, 410, 17);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(176, 350, 75, 25);
    connect(ok, &QPushButton::clicked, this, &AdvisorWindow::Button1Click);

    memo_->setPlainText(advisorLines(missing).join(u'\n'));
    // The default is the check box's state at creation, which is unchecked, so a missing key reads
    // false and lets the advisor show.
    checkBox_->setChecked(settings_.readBool(kSection, kKey, checkBox_->isChecked()));
    // The check box is read after loading, so the saved setting decides.
    if (advisorShowsAtStart(missing, checkBox_->isChecked()))
        show();
}

AdvisorWindow::~AdvisorWindow()
{
    try {
        // The value is written even when unchanged; settings_ must still exist at this point.
        settings_.writeBool(kSection, kKey, checkBox_->isChecked());
    } catch (const std::exception&) {
        // The settings are written at shut-down only; nothing can be reported any more.
    }
}

void AdvisorWindow::Button1Click()
{
    hide();
}
