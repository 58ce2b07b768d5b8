/*
 * Builds the shared fixture. It writes the four-word demo table, with RTF translations, into
 * in-memory storage and constructs a VokaboWindow over it. Its helpers act through the window's
 * controls as a user would: opening the demo, picking an exercise, typing an answer with Enter,
 * and reading back the answer pictures.
 */
#include "main_window_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>
#include <algorithm>

#include "trainer/rtf_writer.h"
#include "trainer/widgets/db_rich_edit.h"
#include "trainer/widgets/radio_group.h"
#include "word_file_fixture.h"

namespace {

// Converts plain text to RTF, so the demo's translation field holds the form the rich editor
// stores.
std::string rtf(const char* plain)
{
    QTextDocument doc;
    doc.setPlainText(QString::fromUtf8(plain));
    return RtfWriter::write(doc).toStdString();
}

} // namespace

platform::RecognizerSetup testRecognizerSetup(bool withModel)
{
    platform::RecognizerSetup setup = platform::RecognizerSetup::defaults();
    // Without a model directory the recognizer has no model, which is how non-listening tests
    // start.
    if (!withModel)
        setup.modelDir.clear();
    // User data goes under the generic data location, which main points at a temporary folder
    // through XDG_DATA_HOME.
    setup.userDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vokabo";
    setup.useMicrophone = false;
    return setup;
}

// Each pair is a word and its RTF translation. The first translation repeats "house", which the
// masked view turns into ~.
const std::vector<std::pair<std::string, std::string>> MainWindowTest::kDemoWords = {
    {"house", rtf("house [haʊs] къща, дом; my house")},
    {"to go", rtf("[gəʊ] отивам, ходя")},
    {"cat", rtf("[kæt] котка; a black cat")},
    {"dog", rtf("[dɒg] куче")},
};

MainWindowTest::MainWindowTest(bool listening)
{
    // The word file exists in storage before the window is built over that storage.
    createWordFile(storage, kDemoFile.toStdString(), "demo", kDemoWords);
    window = std::make_unique<VokaboWindow>(storage, testRecognizerSetup(listening));
}

MainWindowTest::~MainWindowTest() = default;

QString MainWindowTest::word() const
{
    return window->controls().DBRichEdit1->toPlainText();
}

void MainWindowTest::openDemo()
{
    window->openWordFile(kDemoFile);
}

void MainWindowTest::chooseExercise(int index)
{
    window->controls().RadioGroup1->setItemIndex(index);
}

void MainWindowTest::answer(const QString& text)
{
    QLineEdit* edit = window->controls().Edit1;
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

std::vector<std::string> MainWindowTest::pictures() const
{
    QList<QLabel*> labels =
        window->controls().pChecks->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // The labels are sorted by left edge, so the result follows the row order on screen.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    std::vector<std::string> names;
    for (QLabel* l : labels)
        names.push_back(l->accessibleName() == QStringLiteral("верен отговор") ? "happy" : "sad");
    return names;
}
