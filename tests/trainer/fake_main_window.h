#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/character/agent.h"
#include "trainer/main_window_link.h"

// A main window as the dialogs see it: controls held as plain values, every call the dialogs
// make written to `calls` in order ("setSpeed 5", "applyVoice", ...), and the word file a real
// word table ("Database1"/"Table1" on "base").
class FakeMainWindow : public MainWindowLink {
public:
    explicit FakeMainWindow(engine::StorageProvider& storage) : database("Database1", storage) {}
    ~FakeMainWindow() override;

    // Opens table `tableName` of `fileName` as the word file.
    void openWordFile(const std::string& fileName, const std::string& tableName);

    QWidget& window() override { return widget; }
    int voiceIndex() const override { return voice; }
    void setVoiceIndex(int index) override;
    int speed() const override { return speedValue; }
    void setSpeed(int position) override;
    void applyVoice() override;
    int timerInterval() const override { return interval; }
    void setTimerInterval(int value) override;
    QString wordDatabaseFileName() const override { return QString::fromStdString(database.databaseFileName()); }
    void reopenWordFile(const QString& databaseFile, const QString& tableName, const StoredValue& position,
                        const StoredValue& exercise) override;
    bool sapi5Missing() const override { return false; }
    bool recognitionMissing() const override { return noRecognition; }
    platform::SpSharedRecoContext* recoContext() override { return nullptr; }
    platform::Agent* agent() override { return agentControl.get(); }
    platform::Agent& createAgent() override;
    void freeAgent() override;
    void setCharacter(platform::Character* c) override { character = c; }
    void hookCharacterNotifications() override { calls << "hook"; }
    void clearAnimationNames() override { animationNames.clear(); }
    void appendAnimationNames(const QStringList& names) override { animationNames << names; }

    engine::Table& wordTable() override { return table; }
    int exercise() const override { return exerciseIndex; }
    QString shownWord() const override;
    void releaseAlwaysSpeak() override { calls << "releaseAlwaysSpeak"; }

    QStringList calls;
    QWidget widget;
    int voice = 0;
    int voiceCount = 3;             // entries of the voice list
    int speedValue = 0;
    int interval = 2;
    int exerciseIndex = 0;
    bool noRecognition = false;
    std::unique_ptr<platform::Agent> agentControl;
    platform::Character* character = nullptr;
    QStringList animationNames;
    engine::Database database;
    engine::Table table{"Table1"};
};
