#pragma once

#include <QApplication>

// The program's application object: an exception that no handler caught ends the handling of
// that event, its text is shown in the error box, and the program goes on.
class VokaboApplication : public QApplication {
public:
    VokaboApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
