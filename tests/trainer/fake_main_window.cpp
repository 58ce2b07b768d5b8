#include "fake_main_window.h"

#include <QAbstractButton>
#include <stdexcept>

#include "trainer/ini_file.h"

FakeMainWindow::~FakeMainWindow()
{
    table.close();
    database.close();
}

void FakeMainWindow::openWordFile(const std::string& fileName, const std::string& tableName)
{
    // Both are closed first, so the fake can be reopened on another file. The database is opened
    // before the table that names it "base".
    database.close();
    table.close();
    database.setDatabaseFileName(fileName);
    database.setDatabaseName("base");
    table.setDatabaseName("base");
    table.setTableName(tableName);
    database.open();
    table.open();
}

void FakeMainWindow::readSettings(const IniFile& settings, QAbstractButton& bookMark)
{
    calls << "readSettings";
    // The call is logged before the throw, so calls still records the attempt, while voice and the
    // button keep their values.
    if (failReading)
        throw std::out_of_range("List index out of bounds (99)");
    // The current values serve as defaults, so missing keys change nothing.
    voice = settings.readInteger("Vokabo", "Диктор No:", voice);
    bookMark.setChecked(settings.readBool("Vokabo", "Запомни", bookMark.isChecked()));
}

void FakeMainWindow::writeSettings(IniFile& settings, bool bookMark)
{
    calls << "writeSettings";
    settings.writeInteger("Vokabo", "Диктор No:", voice);
    settings.writeBool("Vokabo", "Запомни", bookMark);
}

void FakeMainWindow::setAgent(platform::Agent* agent)
{
    calls << (agent ? "setAgent" : "setAgent null");
    agentControl = agent;
}

void FakeMainWindow::characterRequestComplete(const platform::AgentRequestPtr& request)
{
    finishedRequests << request->detail();
}

QString FakeMainWindow::shownWord() const
{
    // fieldNamed is called on a non-const Table, hence the cast. The result is the current
    // record's word field.
    return QString::fromStdString(const_cast<engine::Table&>(table).fieldNamed("word").asString());
}
