#include "fake_main_window.h"

#include <stdexcept>

FakeMainWindow::~FakeMainWindow()
{
    table.close();
    database.close();
}

void FakeMainWindow::openWordFile(const std::string& fileName, const std::string& tableName)
{
    database.close();
    table.close();
    database.setDatabaseFileName(fileName);
    database.setDatabaseName("base");
    table.setDatabaseName("base");
    table.setTableName(tableName);
    database.open();
    table.open();
}

void FakeMainWindow::setVoiceIndex(int index)
{
    voice = index >= 0 && index < voiceCount ? index : -1;
    calls << QStringLiteral("setVoiceIndex %1").arg(index);
}

void FakeMainWindow::setSpeed(int position)
{
    speedValue = position;
    calls << QStringLiteral("setSpeed %1").arg(position);
}

void FakeMainWindow::applyVoice()
{
    calls << "applyVoice";
    if (voice < 0)
        throw std::out_of_range("List index out of bounds (-1)");
}

void FakeMainWindow::setTimerInterval(int value)
{
    interval = value;
    calls << QStringLiteral("setTimerInterval %1").arg(value);
}

void FakeMainWindow::reopenWordFile(const QString& databaseFile, const QString& tableName,
                                    const StoredValue& position, const StoredValue& exercise)
{
    calls << QStringLiteral("reopenWordFile '%1' '%2' position %3 exercise %4")
                 .arg(databaseFile, tableName)
                 .arg(position(-7))
                 .arg(exercise(-8));
}

platform::Agent& FakeMainWindow::createAgent()
{
    calls << "createAgent";
    agentControl = std::make_unique<platform::Agent>(&widget);
    return *agentControl;
}

void FakeMainWindow::freeAgent()
{
    calls << "freeAgent";
    agentControl.reset();
}

QString FakeMainWindow::shownWord() const
{
    return QString::fromStdString(const_cast<engine::Table&>(table).fieldNamed("word").asString());
}
