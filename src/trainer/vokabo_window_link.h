#pragma once

#include "trainer/main_window_link.h"

class VokaboWindow;

// The main practice window as the dictionary and options windows reach it: each operation is
// the main window's own, or its control's.
class VokaboWindowLink : public MainWindowLink {
public:
    // `window` must outlive the link.
    explicit VokaboWindowLink(VokaboWindow& window) : window_(window) {}

    engine::Table& wordTable() override;
    int exercise() const override;
    QString shownWord() const override;
    void releaseAlwaysSpeak() override;

    QWidget& window() override;
    void readSettings(const IniFile& settings, QAbstractButton& bookMark) override;
    void writeSettings(IniFile& settings, bool bookMark) override;
    bool recognitionMissing() const override;
    platform::SpSharedRecoContext* recoContext() override;
    platform::Agent* agent() override;
    void setAgent(platform::Agent* agent) override;
    void setCharacter(platform::Character* character) override;
    void characterRequestComplete(const platform::AgentRequestPtr& request) override;
    void clearAnimationNames() override;
    void appendAnimationNames(const QStringList& names) override;

private:
    VokaboWindow& window_;
};
