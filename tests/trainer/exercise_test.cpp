/*
 * Drives the main window through exercises 0 to 6 of the radio group over the four-word demo file.
 * The tests check which of the four text fields each exercise shows, how typed answers are judged
 * and pictured, when speech or the character reacts, and how the timer turns or hides words.
 * Exercises adds a field-visibility string and a navigator step to MainWindowTest.
 * ExercisesWithCharacter also loads a character, links its request signals to the window and
 * records the Play and Think requests it starts. Most tests call openDemo first, because the
 * exercise helpers act on the open word file.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "message_catcher.h"
#include "platform/audio/audio_devices.h"
#include "platform/character/agent.h"
#include "platform/character/character.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"

namespace {

// Counts how often the window spoke: on a machine with no wave output device, each attempt to
// speak raises this message, and MessageCatcher keeps its text.
const QString kNoSoundCard = QString::fromUtf8("Нямате звукова карта!");

class Exercises : public MainWindowTest {
protected:
    // "1" for a shown field, "0" for a hidden one: word, translation, masked translation, answer.
    std::string fieldsShown()
    {
        // The characters follow the fixed order below. For example, word and answer shown with
        // both translations hidden gives "1001".
        std::string s;
        for (const char* name : {"DBRichEdit1", "DBRichEdit2", "RichEdit1", "Edit1"})
            s += control<QWidget>(name)->isHidden() ? '0' : '1';
        return s;
    }
    // Steps one word on through the navigator's Next action, not through the table directly.
    void next() { window->controls().DBNavigator1->doAction(DBNavigator::Next); }
};

TEST_F(Exercises, EachExerciseShowsItsFields)
{
    openDemo();
    struct Case {
        int exercise;
        std::string shown;   // word, translation, masked translation, answer field
    };
    // Each round first steps off the first word and leaves a wrong answer. This shows that
    // choosing an exercise goes back to "house" and clears the pictures. Exercise 0 comes last and
    // expects the same fields as 6.
    for (const Case& c : {Case{1, "1001"}, Case{2, "0011"}, Case{3, "1001"}, Case{4, "0001"}, Case{5, "0001"},
                          Case{6, "1101"}, Case{0, "1101"}}) {
        next();
        answer("wrong");
        chooseExercise(c.exercise);
        EXPECT_EQ(fieldsShown(), c.shown) << "exercise " << c.exercise;
        EXPECT_EQ(word(), "house") << "exercise " << c.exercise << " starts at the first word";
        EXPECT_TRUE(pictures().empty()) << "exercise " << c.exercise;
    }
}

TEST_F(Exercises, ChoosingWithoutAWordFileSaysSoAndSetsTheFields)
{
    // No word file is open. Choosing exercise 2 still applies its layout, with only the masked
    // translation and the answer shown, and raises exactly one message.
    chooseExercise(2);
    EXPECT_EQ(messages.texts, QStringList{QString::fromUtf8("Първо отвори база данни с думи")});
    EXPECT_EQ(fieldsShown(), "0011");
}

TEST_F(Exercises, ChoosingSpeaksWhereTheExerciseAsks)
{
    // With a sound card, speaking raises no message, so there would be nothing to count.
    if (platform::waveOutputDeviceCount() != 0)
        GTEST_SKIP() << "speaking is counted by the message of a machine without sound output";
    openDemo();
    struct Case {
        int exercise;
        bool alwaysSpeak;
        int spoken;
    };
    // Without always-speak, only exercises 4 and 5 speak when chosen. With it, 1, 3, 4 and 0 speak
    // once, while 6 and 2 stay silent.
    for (const Case& c : {Case{1, false, 0}, Case{3, false, 0}, Case{4, false, 1}, Case{5, false, 1}, Case{6, false, 0},
                          Case{1, true, 1}, Case{3, true, 1}, Case{4, true, 1}, Case{6, true, 0}, Case{0, true, 1},
                          Case{2, true, 0}}) {
        // Each case starts from another exercise: 2 before exercise 0, else 0. The toggle is set
        // and the messages are cleared before the choice, so only the choice itself is counted.
        chooseExercise(c.exercise == 0 ? 2 : 0);
        control<QToolButton>("sbtnAlwaysSpeech")->setChecked(c.alwaysSpeak);
        messages.texts.clear();
        chooseExercise(c.exercise);
        EXPECT_EQ(messages.texts.count(kNoSoundCard), c.spoken)
            << "exercise " << c.exercise << (c.alwaysSpeak ? " always speaking" : "");
    }
}

TEST_F(Exercises, RevealShowsWhatTheExerciseHid)
{
    openDemo();
    struct Case {
        int exercise;
        std::string shown;
    };
    // Compared with the fields each exercise shows when chosen, Button14 adds the translation in 1
    // and 5 and the word in 2 and 4, and leaves 3 unchanged.
    for (const Case& c : {Case{1, "1101"}, Case{2, "1011"}, Case{3, "1001"}, Case{4, "1001"}, Case{5, "0101"}}) {
        chooseExercise(c.exercise);
        control<QToolButton>("Button14")->click();
        EXPECT_EQ(fieldsShown(), c.shown) << "exercise " << c.exercise;
    }
}

TEST_F(Exercises, TypedAnswersAreJudgedPartByPart)
{
    // recNo is the record the answer is given on. pictures holds one happy or sad entry per
    // comma-separated part, in order. advances tells whether the answer moves to the next record.
    struct Case {
        int exercise;
        int recNo;
        const char* answer;
        std::vector<std::string> pictures;
        bool advances;
    };
    // On "house", exercise 1 takes each part as right when it is къща or дом, in any case. An
    // answer advances only when every part is right: "дом, котка" gives happy then sad, and the
    // empty part after "дом," is sad. Exercise 2 accepts "  house " once trimmed, and "go" for "to
    // go".
    const Case cases[] = {
        {1, 1, "дом, къща", {"happy", "happy"}, true},
        {1, 1, "дом, котка", {"happy", "sad"}, false},
        {1, 1, "дом,", {"happy", "sad"}, false},
        {1, 1, "ДОМ", {"happy"}, true},
        {1, 1, "", {"sad"}, false},
        {1, 1, "house", {"sad"}, false},   // the word itself is masked in the translation
        {1, 1, "къщ", {"sad"}, false},
        {5, 3, "котка", {"happy"}, true},
        {2, 1, "  house ", {"happy"}, true},
        {2, 2, "go", {"happy"}, true},
        {3, 1, "House", {"happy"}, true},
        {4, 1, "houses", {"sad"}, false},
    };
    openDemo();
    for (const Case& c : cases) {
        chooseExercise(c.exercise);
        // Set after the choice, because choosing an exercise goes back to the first word.
        window->table1().setRecNo(c.recNo);
        answer(QString::fromUtf8(c.answer));
        EXPECT_EQ(pictures(), c.pictures) << c.answer;
        EXPECT_EQ(window->answerWrong(), !c.advances) << c.answer;
        EXPECT_EQ(window->table1().recNo(), c.advances ? c.recNo + 1 : c.recNo) << c.answer;
        // A right answer empties the field. A wrong one keeps the typed text.
        EXPECT_EQ(control<QLineEdit>("Edit1")->text(), c.advances ? QString() : QString::fromUtf8(c.answer))
            << "a wrong answer stays for correction: " << c.answer;
        chooseExercise(0);
    }
}

TEST_F(Exercises, PicturesStandInARowOfTwentyPixels)
{
    openDemo();
    chooseExercise(1);
    answer(QString::fromUtf8("дом, котка, къща"));
    for (int i = 0; i < 3; ++i) {
        // The labels are named image0, image1, image2 in the order of the answer's parts. Label i
        // sits at x = 20*i + 2, so the third is at 42, all 20 by 20 at y 2.
        auto* picture = window->controls().pChecks->findChild<QLabel*>(QStringLiteral("image%1").arg(i));
        ASSERT_NE(picture, nullptr) << i;
        EXPECT_EQ(picture->geometry(), QRect(20 * i + 2, 2, 20, 20));
        EXPECT_FALSE(picture->pixmap().isNull()) << "the picture file is loaded";
    }
}

TEST_F(Exercises, EnterDoesNothingInMemorisingAndPronunciation)
{
    openDemo();
    // Even with the right word typed, Enter in exercises 0 and 6 leaves no picture and does not
    // step on.
    for (int exercise : {0, 6}) {
        chooseExercise(exercise);
        answer("house");
        EXPECT_TRUE(pictures().empty()) << exercise;
        EXPECT_EQ(word(), "house") << exercise;
    }
}

TEST_F(Exercises, RightAnswersRunToTheEndAndTheSetUpRunsOnceThere)
{
    openDemo();
    chooseExercise(2);
    // Three right answers in exercise 2 walk from "house" to the last word, "dog". Reaching it
    // sets endReached and runs the exercise set-up once, hiding the word again.
    for (const char* w : {"house", "to go", "cat"})
        answer(w);
    EXPECT_EQ(word(), "dog");
    EXPECT_TRUE(window->endReached());
    EXPECT_EQ(fieldsShown(), "0011") << "the set-up ran on reaching the last word";

    control<QToolButton>("Button14")->click();   // the set-up would hide the word again
    // A right answer on the last word cannot advance. The field still empties, but the set-up does
    // not rerun, so the revealed word stays shown.
    answer("dog");
    EXPECT_EQ(word(), "dog");
    EXPECT_TRUE(control<QLineEdit>("Edit1")->text().isEmpty());
    EXPECT_EQ(fieldsShown(), "1011") << "no further set-up on the last word";

    // Only a move to an earlier word releases the end latch.
    window->controls().DBNavigator1->doAction(DBNavigator::Prior);
    EXPECT_FALSE(window->endReached()) << "a word before the last clears the latch";
}

// The answer with a character in use: its reactions, and the advance on the rest pose.
class ExercisesWithCharacter : public Exercises {
protected:
    // Loads merlin from the program folder's chars directory and hands the agent and the character
    // to the window. It also lists the character in the options box and its animation names in
    // Memo1. requestComplete goes to the window, so a finished rest pose can move on. requestStart
    // feeds requests.
    ExercisesWithCharacter()
    {
        // The agent is parented to the window, so Qt deletes it with the window.
        agent = new platform::Agent(window.get());
        platform::Character& merlin = agent->characters().load(
            "merlin", window->programDir() + "/chars/merlin.acs");
        window->setAgent(agent);
        window->setCharacter(&merlin);
        characters.addItem("merlin");
        window->attachOptions(&characters, nullptr);
        window->controls().Memo1->setPlainText(merlin.animationNames().join('\n'));
        QObject::connect(agent, &platform::Agent::requestComplete, window.get(),
                         &VokaboWindow::characterRequestComplete);
        // Only Play and Think requests are recorded, each by its detail: an animation name or the
        // text thought.
        QObject::connect(agent, &platform::Agent::requestStart, [this](const platform::AgentRequestPtr& r) {
            if (r->kind() == platform::AgentRequest::Kind::Play || r->kind() == platform::AgentRequest::Kind::Think)
                requests.append(r->detail());
        });
    }

    // Lets the character carry out its queue.
    void settle()
    {
        // A fixed number of event rounds with no waiting. The tests rely on the queue finishing
        // within them.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // The options box given to attachOptions, holding the loaded character's name.
    QComboBox characters;
    platform::Agent* agent = nullptr;
    QStringList requests;
};

TEST_F(ExercisesWithCharacter, ReactsAndAdvancesWhenTheRestPoseEnds)
{
    openDemo();
    chooseExercise(1);
    settle();
    requests.clear();
    // A partly wrong answer makes the character decline and return to rest, and the word does not
    // change.
    answer(QString::fromUtf8("дом, котка"));
    settle();
    EXPECT_EQ(requests, (QStringList{"Decline", "RestPose"}));
    EXPECT_EQ(word(), "house");

    requests.clear();
    // The right answer plays Congratulate_2. Only the completed RestPose moves the window on to
    // "to go".
    answer(QString::fromUtf8("къща"));
    EXPECT_EQ(word(), "house") << "the advance waits for the rest pose";
    settle();
    EXPECT_EQ(requests, (QStringList{"Congratulate_2", "RestPose"}));
    EXPECT_EQ(word(), "to go");

    requests.clear();
    // The next right answer plays Congratulate rather than Congratulate_2.
    answer(QString::fromUtf8("отивам, ходя"));
    settle();
    EXPECT_EQ(requests, (QStringList{"Congratulate", "RestPose"}));
}

TEST_F(ExercisesWithCharacter, ThinksAtTheEndOfTheWordFile)
{
    openDemo();
    chooseExercise(2);
    // On the last word, a right answer finishes the exercise. The character thinks the closing
    // text between the congratulation and the rest pose.
    window->table1().last();
    settle();
    requests.clear();
    answer("dog");
    settle();
    EXPECT_EQ(requests, (QStringList{"Congratulate_2", QString::fromUtf8("Вие приключихте упражнението"), "RestPose"}));
    EXPECT_TRUE(control<QLineEdit>("Edit1")->text().isEmpty());
}

TEST_F(Exercises, TimerTurnsThePagesInMemorisingEveryEleventhTick)
{
    openDemo();
    // With the timer on in exercise 0, ten ticks only count. The eleventh turns to the next word
    // and resets timerTicks to 0.
    control<QToolButton>("Button13")->setChecked(true);
    for (int tick = 1; tick <= 10; ++tick)
        window->timer1Timer();
    EXPECT_EQ(word(), "house");
    window->timer1Timer();
    EXPECT_EQ(word(), "to go");
    EXPECT_EQ(window->timerTicks(), 0);

    for (int tick = 1; tick <= 5; ++tick)
        window->timer1Timer();
    next();   // a manual move restarts the wait
    for (int tick = 1; tick <= 10; ++tick)
        window->timer1Timer();
    EXPECT_EQ(word(), "cat");
    window->timer1Timer();
    EXPECT_EQ(word(), "dog");

    // At the last word every attempt fails and the count cycles through 12 ticks.
    for (int tick = 1; tick <= 11; ++tick)
        window->timer1Timer();
    // Here the eleventh tick after the move to "dog" still resets the count, like a successful
    // move.
    EXPECT_EQ(window->timerTicks(), 0) << "the first attempt at the end still reports a move";
    std::vector<int> counts;
    // After that, each tick at "dog" counts 1 up to 11 and the twelfth falls back to 0, so 24
    // ticks cover two full cycles.
    for (int tick = 1; tick <= 24; ++tick) {
        window->timer1Timer();
        counts.push_back(window->timerTicks());
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
    EXPECT_EQ(word(), "dog");
}

TEST_F(Exercises, TimerAdvancesOnlyInMemorising)
{
    openDemo();
    chooseExercise(1);
    // Thirty ticks are nearly three times the eleven that a move needs in memorising, yet the word
    // stays at "house".
    control<QToolButton>("Button13")->setChecked(true);
    for (int tick = 1; tick <= 30; ++tick)
        window->timer1Timer();
    EXPECT_EQ(word(), "house");
}

TEST_F(Exercises, TimerHidesTheWordInSpellingElevenTicksAfterItShows)
{
    openDemo();
    chooseExercise(3);
    // In exercise 3 the word stays shown for ten ticks and is hidden on the eleventh.
    auto* word1 = control<DBRichEdit>("DBRichEdit1");
    for (int tick = 1; tick <= 10; ++tick)
        window->timer1Timer();
    EXPECT_FALSE(word1->isHidden());
    window->timer1Timer();
    EXPECT_TRUE(word1->isHidden());

    control<QToolButton>("Button14")->click();   // revealed, it stays until the next word
    for (int tick = 1; tick <= 30; ++tick)
        window->timer1Timer();
    EXPECT_FALSE(word1->isHidden());

    answer("house");   // the next word is shown and hidden 11 ticks later
    EXPECT_EQ(word(), "to go");
    EXPECT_FALSE(word1->isHidden());
    for (int tick = 1; tick <= 11; ++tick)
        window->timer1Timer();
    EXPECT_TRUE(word1->isHidden());
}

TEST_F(Exercises, IntervalBoxSetsTheTimer)
{
    auto* box = control<QSpinBox>("SpinEdit1");
    // The interval equals the box value times 100 plus 1: 5 gives 501, 0 gives 1 and 20 gives
    // 2001.
    for (const auto& [value, interval] : {std::pair{5, 501}, {0, 1}, {20, 2001}}) {
        box->setValue(value);
        EXPECT_EQ(window->timerInterval(), interval) << value;
    }
}

} // namespace
