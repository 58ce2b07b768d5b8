/*
 * Drives the main window against real files on disk. A helper answers the modal file dialog from a
 * timer. A first window makes a word file with the new-file button and posts two words. After that
 * window is destroyed, a second one opens the same file and checks that the words survived.
 */
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "engine/access/disk_storage.h"
#include "main_window_fixture.h"
#include "message_catcher.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"

namespace {

// Answers the next file dialog with `path`, as a user typing it.
void answerFileDialog(const QString& path)
{
    // The timer must be running before the button click, because the dialog's modal loop blocks
    // the test until the dialog is accepted; it polls every 5 ms until the dialog is active.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Ticks that come before the dialog appears do nothing, so the timer keeps polling.
        if (!d)
            return;
        timer->stop();
        timer->deleteLater();
        d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(d, "accept");
    });
    timer->start(5);
}

// A word file made with the new-file button is a database file on disk that keeps its words
// and is opened again through the open dialog.
TEST(WordFileOnDisk, NewFileKeepsItsWordsAndOpensAgain)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("animals.abs");
    engine::DiskStorageProvider disk;
    MessageCatcher messages;
    {
        VokaboWindow window(disk, testRecognizerSetup(false));
        // The name is given without an extension, and the check below expects animals.abs, so the
        // window adds it.
        answerFileDialog(folder.filePath("animals"));
        window.findChild<QToolButton*>("sbtnNewTable")->click();
        ASSERT_TRUE(window.wordFileOpen());
        EXPECT_TRUE(QFile::exists(file));
        for (const char* w : {"bird", "fish"}) {
            window.controls().DBNavigator1->doAction(DBNavigator::Insert);
            window.controls().DBRichEdit1->setPlainText(w);
            window.controls().DBRichEdit2->setPlainText(QString::fromUtf8("животно"));
            window.controls().DBNavigator1->doAction(DBNavigator::Post);
        }
        EXPECT_EQ(window.findChild<QLabel*>("Label3")->text(), "2");
    }
    VokaboWindow window(disk, testRecognizerSetup(false));
    answerFileDialog(file);
    window.findChild<QToolButton*>("sbtnOpenTable")->click();
    ASSERT_TRUE(window.wordFileOpen());
    EXPECT_EQ(window.windowTitle(), "Vokabo - animals");
    EXPECT_EQ(window.table1().recordCount(), 2);
    EXPECT_EQ(window.controls().DBRichEdit1->toPlainText(), "bird");
    EXPECT_EQ(window.controls().DBRichEdit2->toPlainText(), QString::fromUtf8("животно"));
    EXPECT_TRUE(messages.texts.isEmpty());
}

} // namespace
