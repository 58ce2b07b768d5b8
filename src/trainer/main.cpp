#include "engine/access/disk_storage.h"
#include "engine/access/session.h"
#include "trainer/about_window.h"
#include "trainer/advisor_window.h"
#include "trainer/dictionary_window.h"
#include "trainer/message_box.h"
#include "trainer/options_window.h"
#include "trainer/settings_location.h"
#include "trainer/vokabo_application.h"
#include "trainer/vokabo_window.h"
#include "trainer/vokabo_window_link.h"

// The program's main block: the table engine first, then the five windows in their order of
// creation — main, About, dictionary, options (which reads the settings into the others),
// advisor. They live until the main window closes and go in the reverse order, so that the
// options window writes the settings while the main and dictionary windows still exist.
int main(int argc, char** argv)
{
    VokaboApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    engine::Session::defaultSession();

    // Word files and dictionaries are the table engine's database files on disk.
    engine::DiskStorageProvider storage;

    VokaboWindow form1(storage);
    VokaboWindowLink mainLink(form1);
    AboutWindow aboutBox;
    DictionaryWindow form3(storage, form1.programDir(), form1.sapi4());
    form3.setWordFileLink(&mainLink);
    OptionsWindow form2(mainLink, form3, form1.programDir(), settingsFolder());
    form1.attachOptions(form2.characterList(), form2.grammarFileOption());
    AdvisorWindow form4({form1.sapi5Missing(), form1.recognitionMissing(), form2.noCharacters()}, form2.settings());

    form1.setCompanionWindows(&aboutBox, &form3, &form2, &form4);
    QObject::connect(&form1, &VokaboWindow::sbSaveToDictClicked, &form3,
                     [&] { runGuarded([&] { form3.saveWordFile(); }, &form1); });
    QObject::connect(&form1, &VokaboWindow::closed, &app, &QApplication::quit);

    form1.show();
    return app.exec();
}
