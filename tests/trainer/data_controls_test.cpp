/*
 * Tests the data-aware widgets over an in-memory word table: a rich edit bound to one field, a
 * navigator whose buttons drive and follow the table, and a grid whose model mirrors the records.
 * Every widget is bound through setDataSource to the fixture's single DataSource, which carries
 * table moves and state changes to it, while typing in a widget writes back into the table's
 * fields.
 */
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "engine/access/database.h"
#include "engine/access/memory_storage.h"
#include "engine/access/table.h"
#include "message_catcher.h"
#include "trainer/rtf_reader.h"
#include "trainer/widgets/data_source.h"
#include "trainer/widgets/db_grid.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"
#include "trainer/widgets/table_grid_model.h"
#include "word_file_fixture.h"

namespace {

// The stored RTF translation of "house"; the first test expects its plain text, so widgets must
// show stored RTF as text.
const std::string kHouseRtf =
    "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Tahoma;}}\\f0 [ha\\u650?s] \\'ea\\'fa\\'f9\\'e0, \\'e4\\'ee\\'ec}";

// A word table of three words, open on "base", with one data source.
class DataControls : public ::testing::Test {
protected:
    // The word file must exist in the provider before the database and table open it; the table
    // reaches the file through the database name "base" and is handed to the source only once
    // open.
    DataControls()
    {
        createWordFile(provider, "words.abs", "words",
                       {{"house", kHouseRtf}, {"cat", "котка"}, {"dog", "куче"}});
        db.setDatabaseName("base");
        db.setDatabaseFileName("words.abs");
        table.setDatabaseName("base");
        table.setTableName("words");
        table.open();
        source.setTable(&table);
    }
    ~DataControls() override { source.setTable(nullptr); }

    engine::MemoryStorageProvider provider;
    engine::Database db{"Database1", provider};
    engine::Table table{"Table1"};
    DataSource source;
};

TEST_F(DataControls, RichEditShowsItsFieldAndFollowsTheTable)
{
    DBRichEdit word, transl;
    // Field names match regardless of case: "word", "Transl" and "transl" all bind.
    word.setDataField("word");
    word.setDataSource(&source);
    transl.setDataField("Transl");
    transl.setDataSource(&source);
    // The fixture's records come in the order house, cat, dog, and the table starts on the first.
    EXPECT_EQ(word.toPlainText(), "house");
    EXPECT_EQ(transl.toPlainText(), QString::fromUtf8("[haʊs] къща, дом"));
    table.next();
    EXPECT_EQ(word.toPlainText(), "cat");
    EXPECT_EQ(transl.toPlainText(), QString::fromUtf8("котка"));
    // Closing the table clears the bound edits.
    table.close();
    EXPECT_EQ(word.toPlainText(), "");
}

TEST_F(DataControls, RichEditTypingEditsTheTableAndWritesTheField)
{
    DBRichEdit word, transl;
    word.setDataField("word");
    word.setDataSource(&source);
    transl.setDataField("transl");
    transl.setDataSource(&source);
    word.setReadOnly(false);
    transl.setReadOnly(false);

    // The first typed key puts the table into Edit and writes the edit's whole text into the
    // field, turning "house" into "houses".
    word.moveCursor(QTextCursor::End);
    QTest::keyClicks(&word, "s");
    EXPECT_EQ(table.state(), engine::TableState::Edit);
    EXPECT_EQ(table.fieldNamed("word").asString(), "houses");

    transl.moveCursor(QTextCursor::End);
    // The key event has key code 0 and only carries text, so the edit must insert the event's
    // text, as happens for non-Latin input.
    QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("и"));
    QApplication::sendEvent(&transl, &cyrillic);
    table.post();
    table.first();
    EXPECT_EQ(table.fieldNamed("Word").asString(), "houses");
    const std::string stored = table.fieldNamed("Transl").asString();
    // A field that held RTF is written back as RTF, and its plain text now ends with the typed
    // letter.
    EXPECT_TRUE(RtfReader::isRtf(QByteArray::fromStdString(stored)));
    EXPECT_EQ(RtfReader::plainText(QByteArray::fromStdString(stored)), QString::fromUtf8("[haʊs] къща, доми"));
}

TEST_F(DataControls, RichEditChangeRefusedByTheTableIsUndone)
{
    // afterEdit cancels at once, so the change is refused and the edit returns to the field's
    // value.
    table.afterEdit = [](engine::Table& t) { t.cancel(); };
    DBRichEdit word;
    word.setDataField("word");
    word.setDataSource(&source);
    word.setReadOnly(false);
    QTest::keyClicks(&word, "x");
    EXPECT_EQ(table.state(), engine::TableState::Browse);
    EXPECT_EQ(word.toPlainText(), "house");
}

TEST_F(DataControls, NavigatorButtonsFollowStateAndPosition)
{
    DBNavigator nav;
    nav.setDataSource(&source);
    // One character per button in enum order, '1' when enabled.
    auto enabled = [&] {
        std::string s;
        for (int b = 0; b < DBNavigator::kButtonCount; ++b)
            s += nav.button(static_cast<DBNavigator::Button>(b))->isEnabled() ? '1' : '0';
        return s;
    };
    //                 first prior next last insert delete edit post cancel
    EXPECT_EQ(enabled(), "001111100");
    nav.button(DBNavigator::Last)->click();
    EXPECT_EQ(table.recNo(), 3);
    // Next on the last record moves nothing but sets the end flag, so next and last go off while
    // first and prior come on.
    nav.button(DBNavigator::Next)->click();   // past the end: the end flag is set
    EXPECT_EQ(enabled(), "110011100");
    nav.button(DBNavigator::Edit)->click();
    // In Edit only post and cancel are enabled.
    EXPECT_EQ(enabled(), "000000011");
    nav.button(DBNavigator::Cancel)->click();
    table.close();
    // With the table closed every button is disabled.
    EXPECT_EQ(enabled(), "000000000");
}

TEST_F(DataControls, NavigatorReportsEachActionAfterItRan)
{
    DBNavigator nav;
    nav.setDataSource(&source);
    std::vector<std::pair<DBNavigator::Button, std::int64_t>> seen;
    // The handler reads recNo when clicked fires; Next from record 1 reports 2, showing the signal
    // comes after the action.
    QObject::connect(&nav, &DBNavigator::clicked, [&](DBNavigator::Button b) { seen.emplace_back(b, table.recNo()); });
    nav.button(DBNavigator::Next)->click();
    nav.button(DBNavigator::Insert)->click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(DBNavigator::Next, std::int64_t{2}));
    EXPECT_EQ(seen[1].first, DBNavigator::Insert);
    EXPECT_EQ(table.state(), engine::TableState::Insert);
}

TEST_F(DataControls, NavigatorDeleteAsksFirst)
{
    DBNavigator nav;
    nav.setDataSource(&source);
    {
        // MessageCatcher answers the question with the given button and records its text;
        // answering Cancel keeps all three records.
        MessageCatcher no(QMessageBox::Cancel);
        nav.button(DBNavigator::Delete)->click();
        EXPECT_EQ(no.texts, QStringList{QString::fromUtf8("Да изтрия ли записа?")});
    }
    EXPECT_EQ(table.recordCount(), 3);
    MessageCatcher yes(QMessageBox::Ok);
    nav.button(DBNavigator::Delete)->click();
    EXPECT_EQ(table.recordCount(), 2);
    // After the first record is deleted the table sits on the following one.
    EXPECT_EQ(table.fieldNamed("word").asString(), "cat");
}

TEST_F(DataControls, NavigatorShowsAFailedActionInTheErrorBox)
{
    DBNavigator nav;
    nav.setDataSource(&source);
    // The navigator catches the thrown exception and shows its message; the failed post leaves the
    // table in Edit.
    table.beforePost = [](engine::Table&) { throw std::runtime_error("refused"); };
    table.edit();
    MessageCatcher catcher;
    nav.button(DBNavigator::Post)->click();
    EXPECT_EQ(catcher.texts, QStringList{"refused"});
    EXPECT_EQ(table.state(), engine::TableState::Edit);
}

TEST_F(DataControls, GridListsRecordsAndFollowsTheCurrentOne)
{
    DBGrid grid;
    grid.setColumns({"word"});
    grid.setDataSource(&source);
    QAbstractItemModel* m = grid.model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), "dog");
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "word");
    // The vertical header marks the current row with "►" and leaves others empty; rows count from
    // 0 while recNo counts from 1, so record 3 is row 2.
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), QString::fromUtf8("►"));

    table.setRecNo(3);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), "");

    // Selection works both ways: choosing row 1 makes record 2 current.
    grid.setCurrentIndex(m->index(1, 0));   // choosing a row moves the table
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(table.fieldNamed("word").asString(), "cat");
}

TEST_F(DataControls, GridShowsInsertedRowAndPostedRecords)
{
    DBGrid grid;
    grid.setColumns({"word"});
    grid.setDataSource(&source);
    QAbstractItemModel* m = grid.model();
    table.setRecNo(2);
    // Inserting at record 2 adds row 1 marked "*" and pushes "cat" down to row 2; field changes on
    // the new row show in the model before posting.
    table.insert();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "*");
    EXPECT_EQ(m->data(m->index(2, 0)).toString(), "cat");
    table.fieldNamed("word").setAsString("bird");
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "bird");
    table.post();
    // After posting the count stays 4; closing the table empties the model.
    EXPECT_EQ(m->rowCount(), 4);
    table.cancel();
    table.close();
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(DataControls, GridEditsOnlyWhenWritable)
{
    DBGrid grid;
    grid.setColumns({"word"});
    grid.setDataSource(&source);
    grid.show();
    grid.setFocus();
    // While the grid is read-only, typing leaves the table in Browse.
    QTest::keyClicks(&grid, "x");
    EXPECT_EQ(table.state(), engine::TableState::Browse);

    grid.setReadOnly(false);
    // F2 opens the cell editor and puts the table into Edit.
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(table.state(), engine::TableState::Edit);
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "s");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();   // the delegate commits through a queued call
    EXPECT_EQ(table.fieldNamed("word").asString(), "houses");
    // Escape cancels the edit, so the committed but unposted "houses" is dropped.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(table.state(), engine::TableState::Browse);
    EXPECT_EQ(table.fieldNamed("word").asString(), "house");
}

TEST_F(DataControls, GridDeletesWithCtrlDeleteAfterTheQuestion)
{
    DBGrid grid;
    grid.setColumns({"word"});
    grid.setDataSource(&source);
    grid.setReadOnly(false);
    MessageCatcher yes(QMessageBox::Ok);
    // Ctrl+Delete asks once; answering Ok deletes the record and the model loses its row.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(yes.texts.size(), 1);
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(grid.model()->rowCount(), 2);
}

} // namespace
