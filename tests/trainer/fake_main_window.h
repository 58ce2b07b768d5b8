#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/character/agent.h"
#include "trainer/main_window_link.h"

// A main window as the dialogs see it: its settings section reduced to the voice number, the
// calls that matter to the order of things written to `calls`, and the word file a real word
// table ("Database1"/"Table1" on "base").
class FakeMainWindow : public MainWindowLink {
public:
    explicit FakeMainWindow(engine::StorageProvider& storage) : database("Database1", storage) {}
    ~FakeMainWindow() override;

    // Opens table `tableName` of `fileName` as the word file.
    void openWordFile(const std::string& fileName, const std::string& tableName);

    QWidget& window() override { return widget; }
    void readSettings(const IniFile& settings, QAbstractButton& bookMark) override;
    void writeSettings(IniFile& settings, bool bookMark) override;
    bool recognitionMissing() const override { return noRecognition; }
    platform::SpSharedRecoContext* recoContext() override { return nullptr; }
    platform::Agent* agent() override { return agentControl; }
    void setAgent(platform::Agent* agent) override;
    void setCharacter(platform::Character* c) override { character = c; }
    void characterRequestComplete(const platform::AgentRequestPtr& request) override;
    void clearAnimationNames() override { animationNames.clear(); }
    void appendAnimationNames(const QStringList& names) override { animationNames << names; }

    engine::Table& wordTable() override { return table; }
    int exercise() const override { return exerciseIndex; }
    QString shownWord() const override;
    void releaseAlwaysSpeak() override { calls << "releaseAlwaysSpeak"; }

    QStringList calls;
    QWidget widget;
    int voice = 0;                  // read from and written to "Vokabo"/"Диктор No:"
    int exerciseIndex = 0;
    bool failReading = false;       // reading the section "Vokabo" fails
    bool noRecognition = false;
    QPointer<platform::Agent> agentControl;
    platform::Character* character = nullptr;
    QStringList animationNames;
    QStringList finishedRequests;
    engine::Database database;
    engine::Table table{"Table1"};
};
