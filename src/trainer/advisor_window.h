#pragma once

#include <QWidget>

#include "trainer/advisor_text.h"

class IniFile;
class QCheckBox;
class QPlainTextEdit;

// The advisor: lists the optional components the start-up found missing. Its text is built
// once, at creation; it shows itself then when something is missing and its check box "Не
// показвай повече съветника." is unchecked. The check box is read from the settings
// ("Error"/"Show") at creation and written back at destruction, through the settings object
// that the options window keeps open for the whole run.
class AdvisorWindow : public QWidget {
    Q_OBJECT
public:
    // `settings` must outlive the window.
    AdvisorWindow(const MissingComponents& missing, IniFile& settings, QWidget* parent = nullptr);
    // Writes the check box; a failed write is ignored, as everything is at shut-down.
    ~AdvisorWindow() override;

    void Button1Click();

private:
    IniFile& settings_;
    QPlainTextEdit* memo_;
    QCheckBox* checkBox_;
};
