#pragma once

#include <QDialog>

// The About window: the program's name, version and purpose on a sky-blue panel, and "OK",
// which hides it. It is made once at start and only shown and hidden afterwards; it does not
// block the main window.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    void OKButtonClick();
};
