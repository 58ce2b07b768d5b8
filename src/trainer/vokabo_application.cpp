/*
 * Every event delivery runs inside a try block. A std::exception thrown by a handler is shown and
 * that event counts as not handled; other exception types pass through.
 */
#include "trainer/vokabo_application.h"

#include "trainer/message_box.h"

VokaboApplication::VokaboApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vokabo"));
}

bool VokaboApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showErrorBox(e);
        return false;
    }
}
