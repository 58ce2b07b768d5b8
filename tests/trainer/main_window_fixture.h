#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/memory_storage.h"
#include "message_catcher.h"
#include "qt_printers.h"
#include "platform/recognition/sp_shared_reco_context.h"
#include "trainer/vokabo_window.h"

class QWidget;

// The recognizer as the tests use it: the installed model (or, when `withModel` is false, none,
// so that the window starts without recognition, quickly), the user's data in the test's data
// folder, no microphone.
platform::RecognizerSetup testRecognizerSetup(bool withModel = true);

// The main window over a word file in memory. The word file "/words/demo.abs" holds the table
// "demo" with kDemoWords. The recognizer is set up only when the test listens.
class MainWindowTest : public ::testing::Test {
protected:
    static const std::vector<std::pair<std::string, std::string>> kDemoWords;
    static inline const QString kDemoFile = QStringLiteral("/words/demo.abs");

    explicit MainWindowTest(bool listening = false);
    ~MainWindowTest() override;

    // The control called `name`; fails the test when there is none.
    template <class W>
    W* control(const char* name)
    {
        auto* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QString word() const;
    void openDemo();
    void chooseExercise(int index);
    // Types `text` into the answer field and presses Enter.
    void answer(const QString& text);
    // Names of the pictures in pChecks, in order of their left edge: "happy" or "sad".
    std::vector<std::string> pictures() const;

    // Answers every message box (offscreen nobody would) and keeps its text.
    MessageCatcher messages;
    engine::MemoryStorageProvider storage;
    std::unique_ptr<VokaboWindow> window;
};
