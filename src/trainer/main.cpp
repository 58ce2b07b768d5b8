#include "engine/access/memory_storage.h"
#include "engine/access/session.h"
#include "trainer/vokabo_application.h"
#include "trainer/vokabo_window.h"

// The program's main block: the table engine first, then the five windows in their order of
// creation; they live until the main window closes and go in the reverse order.
int main(int argc, char** argv)
{
    VokaboApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    engine::Session::defaultSession();

    // Word files live in memory until the disk storage of the table engine is available; then
    // this provider is the only line to change.
    engine::MemoryStorageProvider storage;

    VokaboWindow form1(storage);
    QObject::connect(&form1, &VokaboWindow::closed, &app, &QApplication::quit);

    form1.show();
    return app.exec();
}
