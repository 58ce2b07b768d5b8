/*
 * The main trainer window. It owns the word database and its table, binds the rich edits and
 * navigator to the table through a data source, and uses the table's after-scroll, edit, insert
 * and post callbacks to keep the scroll bar and labels in step with the current record.
 * RadioGroup1 picks the exercise, which decides what is shown and spoken. Typed answers and
 * recognized speech are judged against the current record; a right answer moves on, after the
 * character's rest pose when one is in use. A timer counts ticks for automatic stepping and for
 * hiding the spelling word.
 */
#include "trainer/vokabo_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <stdexcept>

#include "platform/character/agent.h"
#include "platform/character/character.h"
#include "platform/recognition/reco_grammar.h"
#include "platform/speech/sp_voice.h"
#include "trainer/answer_judge.h"
#include "trainer/answer_pictures.h"
#include "trainer/grammar_file.h"
#include "trainer/ini_file.h"
#include "trainer/message_box.h"
#include "trainer/settings_location.h"
#include "trainer/speech_output.h"
#include "trainer/word_table_schema.h"
#include "trainer/widgets/data_source.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"
#include "trainer/widgets/glyphs.h"
#include "trainer/widgets/mouth_view.h"
#include "trainer/widgets/radio_group.h"

namespace {

// Every settings key of this window lives in this one section.
const QString kSection = QStringLiteral("Vokabo");
const QString kWordFileFilter = QStringLiteral("Word table (*.abs);;all (*)");
// The database and its table are joined by this shared name, which is set on both before each
// open.
constexpr const char* kDatabaseName = "base";

// Exercises by their index in RadioGroup1.
enum Exercise { Memorising, Translation, ReverseTranslation, Spelling, Dictation, DictationTranslation, Pronunciation };

// toStdString gives UTF-8, the form in which names and messages go to the storage and to
// exceptions.
std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

// Order matters: the controls exist before anything uses c_, the table callbacks and data source
// exist before a file can open, speech_ exists before the handlers that call it, and the timer
// starts only after speech and recognition were set up.
VokaboWindow::VokaboWindow(engine::StorageProvider& storage, const platform::RecognizerSetup& recognition,
                           QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      storage_(storage), programDir_(::programDir()), database1_("Database1", storage)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vokabo"));
    setWindowIcon(QIcon(programDir_ + QStringLiteral("/icons/vokabo.png")));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(471, 443);
    c_.build(*this);

    database1_.settings().maxConnections = 20;
    database1_.settings().multiUser = false;
    database1_.settings().exclusive = false;
    database1_.setDatabaseName(kDatabaseName);
    table1_.setDatabaseName(kDatabaseName);
    // The table reports record moves and edits back through these callbacks, which the destructor
    // clears before closing.
    table1_.afterScroll = [this](engine::Table&) { table1AfterScroll(); };
    table1_.afterEdit = [this](engine::Table&) { table1AfterEditOrInsert(); };
    table1_.afterInsert = [this](engine::Table&) { table1AfterEditOrInsert(); };
    table1_.afterPost = [this](engine::Table&) { table1AfterPost(); };
    dataSource1_ = new DataSource(this);
    dataSource1_->setObjectName(QStringLiteral("DataSource1"));
    dataSource1_->setTable(&table1_);
    c_.DBRichEdit1->setDataSource(dataSource1_);
    c_.DBRichEdit2->setDataSource(dataSource1_);
    c_.DBNavigator1->setDataSource(dataSource1_);
    c_.DBNavigator1->confirmDelete = true;

    pictures_ = std::make_unique<AnswerPictures>(*c_.pChecks, programDir_ + QStringLiteral("/icons"));
    c_.pbMic->loadPictures(programDir_ + QStringLiteral("/icons/mouth"));

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // This 200 ms holds until spinEdit1Change sets the interval from the spin box.
    timer1_->setInterval(200);

    const QString wordFolder = programDir_ + QStringLiteral("/temp");
    openDialog1_ = new QFileDialog(this);
    openDialog1_->setObjectName(QStringLiteral("OpenDialog1"));
    openDialog1_->setNameFilter(kWordFileFilter);
    openDialog1_->setDirectory(wordFolder);
    openDialog1_->setFileMode(QFileDialog::ExistingFiles);
    openDialog1_->setAcceptMode(QFileDialog::AcceptOpen);
    saveDialog1_ = new QFileDialog(this);
    saveDialog1_->setObjectName(QStringLiteral("SaveDialog1"));
    saveDialog1_->setNameFilter(kWordFileFilter);
    saveDialog1_->setDirectory(wordFolder);
    saveDialog1_->setFileMode(QFileDialog::AnyFile);
    saveDialog1_->setAcceptMode(QFileDialog::AcceptSave);
    // Word files are database files ".abs": a name typed without extension gets it, so that
    // the new file is listed by the open dialog's filter.
    saveDialog1_->setDefaultSuffix(QStringLiteral("abs"));

    // The voice list and slider are bound to the window's own second-generation engine, sapi4_.
    speech_ = std::make_unique<SpeechOutput>(*c_.cbVoices, *c_.TBSpeed, sapi4_);
    connectHandlers();
    centre();
    // A failing service only sets sapi5Missing_ or recognitionMissing_; the window still opens.
    setUpSpeechAndRecognition(recognition);
    timer1_->start();
}

VokaboWindow::~VokaboWindow()
{
    timer1_->stop();
    // The callbacks are cleared and the data source is detached before closing, so the close
    // cannot reach window methods through them.
    table1_.afterScroll = table1_.afterEdit = table1_.afterInsert = table1_.afterPost = nullptr;
    dataSource1_->setTable(nullptr);
    closeWordFile();
}

void VokaboWindow::centre()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize frame = frameGeometry().size();
    // Centres the frame on the primary screen: a 1920×1080 screen and a 480×470 frame give
    // position (720, 305).
    move(screen.width() / 2 - frame.width() / 2, screen.height() / 2 - frame.height() / 2);
}

void VokaboWindow::connectHandlers()
{
    // guarded wraps a handler so that anything it throws goes through runGuarded with this window
    // as parent. The handler is copied into the outer lambda, so it outlives this call.
    auto guarded = [this](auto handler) { return [this, handler] { runGuarded([&] { handler(); }, this); }; };
    connect(c_.sbtnNewTable, &QToolButton::clicked, this, guarded([this] { sbtnNewTableClick(); }));
    connect(c_.sbtnOpenTable, &QToolButton::clicked, this, guarded([this] { sbtnOpenTableClick(); }));
    connect(c_.DBNavigator1, &DBNavigator::clicked, this,
            [this](DBNavigator::Button b) { runGuarded([&] { dbNavigator1Click(b); }, this); });
    connect(c_.ScrollBar1, &QScrollBar::actionTriggered, this,
            [this](int action) { runGuarded([&] { scrollBar1Action(action); }, this); });
    connect(c_.ScrollBar1, &QScrollBar::sliderReleased, this, guarded([this] { scrollBar1Released(); }));
    connect(c_.RadioGroup1, &RadioGroup::clicked, this, guarded([this] { radioGroup1Click(false); }));
    connect(c_.Button14, &QToolButton::clicked, this, guarded([this] { button14Click(); }));
    connect(c_.sbtnSpeech, &QToolButton::clicked, this, guarded([this] { sbtnSpeechClick(); }));
    connect(c_.cbVoices, &QComboBox::activated, this, guarded([this] { cbVoicesChange(); }));
    connect(c_.TBSpeed, &QSlider::valueChanged, this, guarded([this] { speech_->tbSpeedChange(); }));
    // These handlers run unguarded; timer1Timer guards itself inside.
    connect(c_.SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { spinEdit1Change(v); });
    connect(timer1_, &QTimer::timeout, this, [this] { timer1Timer(); });
    connect(c_.sbDictionary, &QToolButton::clicked, this, [this] { showWindow(dictionaryWindow_); });
    connect(c_.sbtnOptions, &QToolButton::clicked, this, [this] { showWindow(optionsWindow_); });
    connect(c_.sbAnalizator, &QToolButton::clicked, this, [this] { showWindow(advisorWindow_); });
    connect(c_.spbInfo, &QToolButton::clicked, this, [this] { showWindow(aboutWindow_); });
    connect(c_.spbHelp, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(programDir_ + QStringLiteral("/vokabo.htm"))); });
    connect(c_.sbSaveToDict, &QToolButton::clicked, this, &VokaboWindow::sbSaveToDictClicked);
    // Edit1's keys come through eventFilter, which reacts to Enter.
    c_.Edit1->installEventFilter(this);
}

// Each service is set up by itself; a failure only sets its flag.
void VokaboWindow::setUpSpeechAndRecognition(const platform::RecognizerSetup& recognition)
{
    try {
        speech_->setUpSapi5();
    } catch (const std::exception&) {
        sapi5Missing_ = true;
    }
    // Only an existing voice can report visemes; the current viseme picks the mouth picture.
    if (platform::SpVoice* voice = speech_->voice())
        connect(voice, &platform::SpVoice::viseme, this,
                [this](int, qint64, int, int, int current) { c_.pbMic->showViseme(current); });
    // setUpSapi4 catches its own failures, so it needs no try here.
    speech_->setUpSapi4();
    try {
        recoContext_ = std::make_unique<platform::SpSharedRecoContext>(recognition);
        connect(recoContext_.get(), &platform::SpSharedRecoContext::recognition, this,
                &VokaboWindow::spSharedRecoContextRecognition);
        // A grammar exists from the start; setUpGrammar replaces it for the pronunciation
        // exercise.
        recoGrammar_ = recoContext_->createGrammar(0);
    } catch (const std::exception&) {
        recognitionMissing_ = true;
    }
}

void VokaboWindow::attachOptions(const QComboBox* cbAgents, const QAbstractButton* cbGrammarFile)
{
    cbAgents_ = cbAgents;
    cbGrammarFile_ = cbGrammarFile;
}

bool VokaboWindow::characterInUse() const
{
    // All four must be present; an empty agent list means no character is in use.
    return agent_ && character_ && cbAgents_ && cbAgents_->count() > 0;
}

void VokaboWindow::setCompanionWindows(QWidget* about, QWidget* dictionary, QWidget* options, QWidget* advisor)
{
    aboutWindow_ = about;
    dictionaryWindow_ = dictionary;
    optionsWindow_ = options;
    advisorWindow_ = advisor;
}

void VokaboWindow::showWindow(QWidget* window)
{
    // Windows not yet handed over by setCompanionWindows are null and are ignored.
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void VokaboWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}

int VokaboWindow::exercise() const
{
    return c_.RadioGroup1->itemIndex();
}

int VokaboWindow::timerInterval() const
{
    return timer1_->interval();
}

bool VokaboWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Enter on Edit1 submit an answer; the key is still passed on, not consumed.
    if (watched == c_.Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            runGuarded([this] { edit1KeyPress(); }, this);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Settings --------------------------------------------------------------------------------

void VokaboWindow::cbVoicesChange()
{
    speech_->cbVoicesChange();
}

void VokaboWindow::readSettings(const IniFile& settings, QAbstractButton& cbBookMark)
{
    // Setting the index this way does not fire activated, so the voice is applied later by
    // cbVoicesChange, after the speed.
    c_.cbVoices->setCurrentIndex(settings.readInteger(kSection, QStringLiteral("Диктор No:"), c_.cbVoices->currentIndex()));
    // The slider's own handler would show its failure; here it must end the reading.
    const int speed = settings.readInteger(kSection, QStringLiteral("Скорост"), c_.TBSpeed->value());
    if (speed != c_.TBSpeed->value()) {
        const QSignalBlocker quiet(c_.TBSpeed);
        c_.TBSpeed->setValue(speed);
        speech_->tbSpeedChange();
    }
    // The voice is applied only after both values are in place; a second-generation voice is
    // chosen anew here.
    cbVoicesChange();
    c_.SpinEdit1->setValue(settings.readInteger(kSection, QStringLiteral("Времеинтервал"), c_.SpinEdit1->value()));
    cbBookMark.setChecked(settings.readBool(kSection, QStringLiteral("Запомни"), cbBookMark.isChecked()));
    // The last word file is reopened only when the bookmark box is checked.
    if (cbBookMark.isChecked())
        reopenWordFile(settings);
}

void VokaboWindow::writeSettings(IniFile& settings, bool bookMark)
{
    settings.writeInteger(kSection, QStringLiteral("Диктор No:"), c_.cbVoices->currentIndex());
    settings.writeInteger(kSection, QStringLiteral("Скорост"), c_.TBSpeed->value());
    settings.writeBool(kSection, QStringLiteral("Запомни"), bookMark);
    settings.writeInteger(kSection, QStringLiteral("Времеинтервал"), c_.SpinEdit1->value());
    // Without an open table, the file keys are not written.
    if (!table1_.active())
        return;
    settings.writeInteger(kSection, QStringLiteral("Упражнение"), exercise());
    settings.writeString(kSection, QStringLiteral("Име на база"), QString::fromStdString(database1_.databaseFileName()));
    settings.writeString(kSection, QStringLiteral("Име на файл"), QString::fromStdString(table1_.tableName()));
    settings.writeInteger(kSection, QStringLiteral("Позиция"), static_cast<int>(table1_.recNo()));
}

// ---- Word files ------------------------------------------------------------------------------

void VokaboWindow::closeWordFile()
{
    database1_.close();
    table1_.close();
}

// Prefers the table named like the file without its last suffix, ignoring case, so Words.abs finds
// words. Otherwise it takes the first table, and it throws only when there is none.
QString VokaboWindow::wordTableOf(engine::DatabaseStorage& file, const QString& fileName)
{
    const std::vector<std::string> names = file.tableNames();
    const QString base = QFileInfo(fileName).completeBaseName();
    for (const std::string& name : names)
        if (QString::fromStdString(name).compare(base, Qt::CaseInsensitive) == 0)
            return QString::fromStdString(name);
    if (names.empty())
        throw std::runtime_error(utf8(QStringLiteral("Файлът ") + fileName + QStringLiteral(" не съдържа таблица с думи")));
    return QString::fromStdString(names.front());
}

void VokaboWindow::openTable(const QString& tableName)
{
    table1_.setDatabaseName(kDatabaseName);
    table1_.setTableName(utf8(tableName));
    setWindowTitle(QStringLiteral("Vokabo - ") + tableName);
    // On failure both are closed before the rethrow, so the window never stays half open.
    try {
        database1_.open();
        table1_.open();
    } catch (...) {
        closeWordFile();
        throw;
    }
}

void VokaboWindow::openWordFile(const QString& fileName)
{
    closeWordFile();
    database1_.setDatabaseFileName(utf8(fileName));
    database1_.setDatabaseName(kDatabaseName);
    QString tableName;
    try {
        database1_.open();
        tableName = wordTableOf(database1_.storage(), fileName);
    } catch (...) {
        closeWordFile();
        throw;
    }
    openTable(tableName);
    // A freshly opened file always starts in memorising.
    c_.RadioGroup1->setItemIndex(Memorising);
    const int recNo = static_cast<int>(table1_.recNo());
    // The bar runs from the current record to the record count.
    setScrollBar(recNo, recNo, static_cast<int>(table1_.recordCount()));
    if (characterInUse()) {
        playCharacter(QStringLiteral("Read"));
        playCharacter(QStringLiteral("RestPose"));
    }
}

void VokaboWindow::reopenWordFile(const IniFile& settings)
{
    closeWordFile();
    database1_.setDatabaseName(kDatabaseName);
    const QString databaseFile = settings.readString(kSection, QStringLiteral("Име на база"), QString());
    database1_.setDatabaseFileName(utf8(databaseFile));
    // A missing file is reported unless no name was saved; either way nothing opens.
    if (!storage_.fileExists(utf8(databaseFile))) {
        if (!databaseFile.isEmpty())
            showMessage(QStringLiteral("Файлът ") + databaseFile + QStringLiteral(" не съществува"), this);
        return;
    }
    const QString tableName =
        settings.readString(kSection, QStringLiteral("Име на файл"), QString::fromStdString(table1_.tableName()));
    openTable(tableName);
    // minimum is the record number right after opening, before the saved position is applied.
    int minimum = static_cast<int>(table1_.recNo());
    // The saved position defaults to the current record.
    table1_.setRecNo(settings.readInteger(kSection, QStringLiteral("Позиция"), static_cast<int>(table1_.recNo())));
    setScrollBar(minimum, static_cast<int>(table1_.recNo()), c_.ScrollBar1->maximum());
    c_.RadioGroup1->setItemIndex(settings.readInteger(kSection, QStringLiteral("Упражнение"), exercise()));
    minimum = c_.ScrollBar1->minimum();
    // This last pass keeps the minimum and value and sets the maximum to the record count.
    setScrollBar(minimum, c_.ScrollBar1->value(), static_cast<int>(table1_.recordCount()));
}

void VokaboWindow::sbtnOpenTableClick()
{
    // A cancelled dialog or an empty selection does nothing.
    if (openDialog1_->exec() != QDialog::Accepted || openDialog1_->selectedFiles().isEmpty())
        return;
    openWordFile(openDialog1_->selectedFiles().first());
}

void VokaboWindow::sbtnNewTableClick()
{
    if (saveDialog1_->exec() != QDialog::Accepted || saveDialog1_->selectedFiles().isEmpty())
        return;
    createWordFile(saveDialog1_->selectedFiles().first());
}

// The new file holds one word table named after the file; a file of that name was confirmed for
// overwriting by the dialog and is replaced.
void VokaboWindow::createWordFile(const QString& fileName)
{
    closeWordFile();
    const std::string file = utf8(fileName);
    if (storage_.fileExists(file))
        storage_.remove(file);
    database1_.setDatabaseFileName(file);
    database1_.setDatabaseName(kDatabaseName);
    database1_.createDatabaseFile();
    QString tableName = QFileInfo(fileName).completeBaseName();
    // An empty base name gives the table the name words.
    if (tableName.isEmpty())
        tableName = QStringLiteral("words");
    table1_.setDatabaseName(kDatabaseName);
    table1_.setTableName(utf8(tableName));
    // The fields come from wordTableFields, with no index.
    table1_.fieldDefs = wordTableFields();
    table1_.indexDefs.clear();
    try {
        table1_.createTable();
    } catch (...) {
        closeWordFile();
        throw;
    }
    // openWordFile finds the new table by the same base name and resets the view.
    openWordFile(fileName);
}

void VokaboWindow::setScrollBar(int minimum, int position, int maximum)
{
    // The maximum never drops below the minimum: (1, 0, 0) gives the range 1..1, and QScrollBar
    // then clamps the value to 1.
    c_.ScrollBar1->setRange(minimum, std::max(minimum, maximum));
    c_.ScrollBar1->setValue(position);
}

void VokaboWindow::dbNavigator1Click(int button)
{
    refreshMaskedTranslation();
    // Inserting while memorising puts the cursor in DBRichEdit1.
    if (button == DBNavigator::Insert && exercise() == Memorising)
        c_.DBRichEdit1->setFocus();
}

void VokaboWindow::scrollBar1Action(int action)
{
    c_.Edit1->setFocus();
    // Dragging the thumb ends with its release; every other action ends at once.
    if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
        return;
    // actionTriggered comes before the value is updated; only sliderPosition already holds the
    // target.
    moveToScrollPosition(c_.ScrollBar1->sliderPosition());
}

void VokaboWindow::scrollBar1Released()
{
    c_.Edit1->setFocus();
    moveToScrollPosition(c_.ScrollBar1->value());
}

void VokaboWindow::moveToScrollPosition(int position)
{
    // Nothing moves when no file is open or the bar already shows the current record.
    if (table1_.active() && position != table1_.recNo())
        table1_.setRecNo(position);
}

void VokaboWindow::table1AfterScroll()
{
    // Every record change restarts the tick count and schedules the spelling word to be hidden
    // again.
    timerTicks_ = 0;
    if (!c_.ScrollBar1->isEnabled())
        c_.ScrollBar1->setEnabled(true);
    hideWordPending_ = true;
    speakIfMemorising();
    refreshMaskedTranslation();
    const int recNo = static_cast<int>(table1_.recNo());
    const int count = static_cast<int>(table1_.recordCount());
    int minimum = c_.ScrollBar1->minimum();
    int position = recNo;
    // At record 0 or below, both the range start and the value go to 0.
    if (recNo <= 0) {
        position = 0;
        minimum = 0;
    }
    setScrollBar(minimum, position, count);
    c_.Label2->setText(QStringLiteral("дума %1").arg(recNo));
    c_.Label3->setText(QString::number(count));
    // endReached_ is cleared only once the record is before the last one.
    if (recNo < count)
        endReached_ = false;
}

void VokaboWindow::table1AfterEditOrInsert()
{
    c_.DBRichEdit1->setReadOnly(false);
    c_.DBRichEdit2->setReadOnly(false);
    if (exercise() != Memorising) {
        // Outside memorising, an edit or insert is cancelled at once and the user is told why.
        table1_.cancel();
        showMessage(QStringLiteral("Възможно само в упражнение \"Запомняне\"!"), this);
    }
}

void VokaboWindow::table1AfterPost()
{
    const int position = static_cast<int>(table1_.recNo());
    const int maximum = static_cast<int>(table1_.recordCount());
    // After a post the bar starts at 1, and the labels are taken from the bar.
    setScrollBar(1, position, maximum);
    c_.ScrollBar1->setEnabled(true);
    c_.Label1->setText(QStringLiteral("0"));
    c_.Label2->setText(QStringLiteral("дума %1").arg(c_.ScrollBar1->value()));
    c_.Label3->setText(QString::number(c_.ScrollBar1->maximum()));
    c_.DBRichEdit1->setReadOnly(true);
    c_.DBRichEdit2->setReadOnly(true);
}

// ---- Exercises -------------------------------------------------------------------------------

void VokaboWindow::speakIfAlwaysOn()
{
    const int ex = exercise();
    // Never for memorising or reverse translation.
    if (c_.sbtnAlwaysSpeech->isChecked() && ex != Memorising && ex != ReverseTranslation)
        sbtnSpeechClick();
}

void VokaboWindow::speakIfMemorising()
{
    if (c_.sbtnAlwaysSpeech->isChecked() && exercise() == Memorising)
        sbtnSpeechClick();
}

void VokaboWindow::radioGroup1Click(bool fromAnswer)
{
    const int ex = exercise();
    // fromAnswer is false when the user picked an exercise: the answer pictures are cleared and
    // the table goes back to its first record.
    if (!fromAnswer) {
        pictures_->clear();
        if (wordFileOpen())
            table1_.first();
        else
            showMessage(QStringLiteral("Първо отвори база данни с думи"), this);
        if (ex == Memorising || ex == Translation || ex == Spelling)
            speakIfAlwaysOn();
    } else if (ex == Translation || ex == Spelling || ex == Pronunciation) {
        speakIfAlwaysOn();
    }
    // Dictation speaks the word every time, whatever the always-speech button says.
    if (ex == Dictation || ex == DictationTranslation)
        sbtnSpeechClick();

    switch (ex) {
    case Memorising:
        c_.DBRichEdit1->show();
        c_.DBRichEdit2->show();
        if (wordFileOpen())
            table1_.refresh();
        break;
    case Translation:
        c_.Edit1->show();
        c_.DBRichEdit1->show();
        c_.DBRichEdit2->hide();
        break;
    case ReverseTranslation:
        c_.Edit1->show();
        c_.Edit1->setFocus();
        c_.DBRichEdit1->hide();
        c_.DBRichEdit2->hide();
        c_.RichEdit1->show();
        refreshMaskedTranslation();
        break;
    case Spelling:
        c_.Edit1->show();
        c_.Edit1->setFocus();
        c_.DBRichEdit1->show();
        // Spelling shows DBRichEdit1, and the timer hides it once the tick count passes 10.
        timerTicks_ = 0;
        hideWordPending_ = true;
        c_.DBRichEdit2->hide();
        break;
    case Dictation:
    case DictationTranslation:
        c_.Edit1->show();
        c_.DBRichEdit1->hide();
        c_.DBRichEdit2->hide();
        break;
    case Pronunciation:
        c_.DBRichEdit1->show();
        c_.DBRichEdit2->show();
        if (wordFileOpen()) {
            table1_.refresh();
            setUpGrammar();
        }
        break;
    default:
        break;
    }
    // RichEdit1 is visible only in reverse translation.
    if (ex != ReverseTranslation)
        c_.RichEdit1->hide();
    c_.Edit1->setFocus();
}

void VokaboWindow::refreshMaskedTranslation()
{
    c_.RichEdit1->setPlainText(maskTranslation(c_.DBRichEdit2->toPlainText(), c_.DBRichEdit1->toPlainText()));
}

void VokaboWindow::button14Click()
{
    if (!wordFileOpen())
        return;
    if (characterInUse()) {
        playCharacter(QStringLiteral("Suggest"));
        playCharacter(QStringLiteral("RestPose"));
    }
    table1_.refresh();
    const int ex = exercise();
    // Reveals what the exercise hides: DBRichEdit1 for reverse translation, spelling and
    // dictation, and DBRichEdit2 for translation and dictation-translation.
    if (ex == ReverseTranslation || ex == Spelling || ex == Dictation)
        c_.DBRichEdit1->show();
    if (ex == Translation || ex == DictationTranslation)
        c_.DBRichEdit2->show();
    c_.Edit1->setFocus();
}

// ---- Answers ---------------------------------------------------------------------------------

bool VokaboWindow::characterHas(const QString& animation) const
{
    // The character's animations are Memo1's lines, matched ignoring case.
    const QStringList names = c_.Memo1->toPlainText().split(QLatin1Char('\n'));
    return names.contains(animation, Qt::CaseInsensitive);
}

void VokaboWindow::playCharacter(const QString& animation)
{
    character_->play(animation);
}

void VokaboWindow::edit1KeyPress()
{
    const int ex = exercise();
    // Only Translation through DictationTranslation judge typed answers; memorising and
    // pronunciation ignore Enter.
    if (ex < Translation || ex > DictationTranslation)
        return;
    answerWrong_ = false;
    if (characterInUse())
        character_->stopAll(QString());
    pictures_->clear();
    // Each part of the answer is judged alone, and its picture is placed by its position.
    const QStringList parts = splitAnswer(c_.Edit1->text());
    refreshMaskedTranslation();
    // Translation and dictation-translation are checked against RichEdit1's masked text, the
    // others against DBRichEdit1.
    const QString expected = ex == Translation || ex == DictationTranslation ? c_.RichEdit1->toPlainText()
                                                                             : c_.DBRichEdit1->toPlainText();
    for (int i = 0; i < parts.size(); ++i) {
        const bool right = judgePart(parts[i], expected);
        pictures_->add(i, right);
        if (!right)
            answerWrong_ = true;
    }
    // With a character, moving on waits for its rest pose to complete in characterRequestComplete;
    // without one, a fully right answer moves on at once.
    if (characterInUse()) {
        if (answerWrong_) {
            if (characterHas(QStringLiteral("Decline")))
                playCharacter(QStringLiteral("Decline"));
        } else if (parts.size() == 1) {
            playCharacter(characterHas(QStringLiteral("Congratulate_2")) ? QStringLiteral("Congratulate_2")
                                                                         : QStringLiteral("Congratulate"));
        } else if (characterHas(QStringLiteral("Congratulate"))) {
            playCharacter(QStringLiteral("Congratulate"));
        }
        // On the last record the character also thinks that the exercise is finished.
        if (!answerWrong_ && wordFileOpen() && table1_.recNo() == table1_.recordCount())
            character_->think(QStringLiteral("Вие приключихте упражнението"));
        // Only this request can advance, when it completes.
        restRequest_ = character_->play(QStringLiteral("RestPose"));
    } else if (!answerWrong_) {
        advance();
    }
}

void VokaboWindow::goToNextWord()
{
    table1_.next();
    refreshMaskedTranslation();
    c_.Edit1->clear();
}

void VokaboWindow::advance()
{
    goToNextWord();
    // On the last record the exercise is set up again only the first time; further right answers
    // there leave it as it is.
    if (table1_.recNo() == table1_.recordCount()) {
        if (!endReached_)
            radioGroup1Click(true);
        endReached_ = true;
    } else {
        radioGroup1Click(true);
    }
}

void VokaboWindow::characterRequestComplete(const platform::AgentRequestPtr& request)
{
    runGuarded([&] {
        // Other completed requests, and the rest pose after a wrong answer, do not advance.
        if (request && request == restRequest_ && !answerWrong_)
            advance();
    }, this);
}

// ---- Timer and speech ------------------------------------------------------------------------

void VokaboWindow::timer1Timer()
{
    runGuarded([this] {
        // From 0 the count needs eleven ticks to pass 10, which is about 2.2 s at 200 ms; the next
        // tick resets it to 0.
        if (timerTicks_ > 10)
            timerTicks_ = 0;
        else
            ++timerTicks_;
        // Button13 turns on automatic stepping through the words in memorising.
        if (c_.Button13->isChecked() && wordFileOpen() && exercise() == Memorising && timerTicks_ > 10)
            table1_.next();
        if (exercise() == Spelling && timerTicks_ > 10 && hideWordPending_) {
            hideWordPending_ = false;
            c_.DBRichEdit1->hide();
            c_.Edit1->setFocus();
        }
    }, this);
}

void VokaboWindow::spinEdit1Change(int value)
{
    // The value is in tenths of a second plus 1 ms: 2 gives 201 ms, and 0 gives 1 ms rather than
    // 0.
    timer1_->setInterval(value * 100 + 1);
    c_.Edit1->setFocus();
}

void VokaboWindow::sbtnSpeechClick()
{
    speech_->speak(c_.DBRichEdit1->toPlainText(), this);
}

// ---- Pronunciation ---------------------------------------------------------------------------

void VokaboWindow::setUpGrammar()
{
    table1_.refresh();
    // Without an attached grammar-file box, or with it checked, the grammar is built from the
    // words; otherwise free dictation is used.
    if (!cbGrammarFile_ || cbGrammarFile_->isChecked()) {
        if (!ensureSettingsFolder())
            throw std::runtime_error(utf8(QStringLiteral("Cannot create the folder ") + settingsFolder()));
        QStringList words;
        // Walks every record and collects DBRichEdit1's text at each one. It then returns to the
        // first record and, when the saved position was above 0, to that position.
        const std::int64_t here = table1_.recNo();
        table1_.first();
        while (!table1_.eof()) {
            words.append(c_.DBRichEdit1->toPlainText());
            table1_.next();
        }
        table1_.first();
        writeGrammarFile(grammarFilePath(), words);
        if (here > 0)
            table1_.setRecNo(here);
        try {
            recoGrammar_.reset();
            // Without a recognition context the file is still written, but no grammar is made.
            if (!recoContext_)
                return;
            recoGrammar_ = recoContext_->createGrammar(0);
            recoGrammar_->cmdLoadFromFile(grammarFilePath(), 1);
            recoGrammar_->cmdSetRuleIdState(0, 1);
        } catch (const std::exception&) {
            // A grammar the recognizer cannot use leaves the exercise hearing nothing.
        }
    } else {
        try {
            recoGrammar_.reset();
            if (!recoContext_)
                return;
            recoGrammar_ = recoContext_->createGrammar(0);
            recoGrammar_->dictationSetState(1);
        } catch (const std::exception&) {
            // Without dictation the exercise hears nothing.
        }
    }
}

void VokaboWindow::spSharedRecoContextRecognition(const platform::RecoResult& result)
{
    runGuarded([&] {
        // Recognitions outside the pronunciation exercise are ignored.
        if (exercise() != Pronunciation)
            return;
        pictures_->clear();
        // Selecting the shown result lets the next utterance or typing replace it.
        c_.Edit1->setText(result.text + QLatin1Char(' '));
        c_.Edit1->selectAll();
        // Matches ignore case and surrounding spaces.
        const bool right = c_.DBRichEdit1->toPlainText().trimmed().toLower() == c_.Edit1->text().trimmed().toLower();
        pictures_->addOrEmpty(right);
        if (!right)
            return;
        if (wordFileOpen())
            table1_.next();
        c_.Edit1->clear();
    }, this);
}
