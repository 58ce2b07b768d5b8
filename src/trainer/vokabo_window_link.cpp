/*
 * Forwards each MainWindowLink operation to the VokaboWindow it was built with, either to a method
 * of the window or straight to one of its controls; besides that reference it keeps no state.
 */
#include "trainer/vokabo_window_link.h"

#include <QPlainTextEdit>
#include <QToolButton>

#include "trainer/vokabo_window.h"
#include "trainer/widgets/db_rich_edit.h"

engine::Table& VokaboWindowLink::wordTable()
{
    return window_.table1();
}

int VokaboWindowLink::exercise() const
{
    return window_.exercise();
}

QString VokaboWindowLink::shownWord() const
{
    // Plain text of the foreign-word editor, so any rich formatting of the word is dropped.
    return window_.controls().DBRichEdit1->toPlainText();
}

void VokaboWindowLink::releaseAlwaysSpeak()
{
    // Only unchecks the toggle; the button is not clicked.
    window_.controls().sbtnAlwaysSpeech->setChecked(false);
}

QWidget& VokaboWindowLink::window()
{
    return window_;
}

void VokaboWindowLink::readSettings(const IniFile& settings, QAbstractButton& bookMark)
{
    window_.readSettings(settings, bookMark);
}

void VokaboWindowLink::writeSettings(IniFile& settings, bool bookMark)
{
    window_.writeSettings(settings, bookMark);
}

bool VokaboWindowLink::recognitionMissing() const
{
    return window_.recognitionMissing();
}

platform::SpSharedRecoContext* VokaboWindowLink::recoContext()
{
    return window_.recoContext();
}

platform::Agent* VokaboWindowLink::agent()
{
    return window_.agent();
}

void VokaboWindowLink::setAgent(platform::Agent* agent)
{
    window_.setAgent(agent);
}

void VokaboWindowLink::setCharacter(platform::Character* character)
{
    window_.setCharacter(character);
}

void VokaboWindowLink::characterRequestComplete(const platform::AgentRequestPtr& request)
{
    window_.characterRequestComplete(request);
}

void VokaboWindowLink::clearAnimationNames()
{
    window_.controls().Memo1->clear();
}

void VokaboWindowLink::appendAnimationNames(const QStringList& names)
{
    // Adds one line per name to Memo1, the list that build leaves hidden.
    for (const QString& name : names)
        window_.controls().Memo1->appendPlainText(name);
}
