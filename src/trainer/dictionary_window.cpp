/*
 * Builds the dictionary window's fixed-layout controls, binds the grid, translation view and
 * navigator to one table through a data source, and routes control events to the handler methods.
 * The constructor must build the controls before it opens the user dictionary, because
 * OpenDictionary resets the grid columns and the translation field, and before it fills the voice
 * list. The voice combo box and voices_ grow together, one entry per voice with first-generation
 * voices first, so a combo index is also an index into voices_. The table's after-event hooks keep
 * the grid and translation writable only while an entry is being inserted or edited.
 */
#include "trainer/dictionary_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <climits>
#include <stdexcept>

#include "platform/speech/sp_voice.h"
#include "trainer/dictionary_search.h"
#include "trainer/klip_cb_viewer.h"
#include "trainer/message_box.h"
#include "trainer/sapi4_engine.h"
#include "trainer/widgets/data_source.h"
#include "trainer/widgets/db_grid.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"
#include "trainer/widgets/glyphs.h"
#include "trainer/word_file_link.h"
#include "trainer/word_table_schema.h"
#include "trainer/word_transfer.h"

// OpenDictionary appends each path to the program folder; the second string is the message shown
// when that file cannot be opened.
const DictionaryWindow::DictionaryFile DictionaryWindow::kUserDictionary{
    "/Dictionaries/Dictionary.ABS", "Не може да намери базата данни на речника dictionary.abs"};
const DictionaryWindow::DictionaryFile DictionaryWindow::kEnglishDictionary{
    "/Dictionaries/eng-bul-eng.ABS", "Не може да намери базата данни на речника eng-bul-eng.ABS"};
const DictionaryWindow::DictionaryFile DictionaryWindow::kFrenchDictionary{
    "/Dictionaries/fra-bul-fra.ABS", "Не може да намери базата данни на речника fra-bul-fra.abs"};

namespace {

// Sets the size in pixels rather than points, so text keeps its size against the window's fixed
// pixel geometry.
QFont pixelFont(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

// A flat tool button, raised only under the mouse, at an absolute position inside parent; the
// caller sets its icon, text and checkability.
QToolButton* makeSpeedButton(QWidget* parent, const char* name, const QString& hint, QRect place)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setGeometry(place);
    b->setAutoRaise(true);
    return b;
}

} // namespace

DictionaryWindow::DictionaryWindow(engine::StorageProvider& storage, const QString& programDir, Sapi4Engine& sapi4,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), storage_(storage), programDir_(programDir), sapi4_(sapi4),
      database_("Database2", storage)
{
    database_.settings().maxConnections = 20;
    table_.fieldDefs = wordTableFields();
    table_.indexDefs = {dictionaryWordIndex()};
    // Inserting or editing makes the grid and translation writable, and posting or cancelling
    // makes them read-only again, so they can change only while the table is in an edit state.
    table_.afterInsert = [this](engine::Table&) { setEditable(true); };
    table_.afterEdit = [this](engine::Table&) { setEditable(true); };
    table_.afterPost = [this](engine::Table&) { setEditable(false); };
    table_.afterCancel = [this](engine::Table&) { setEditable(false); };

    // Must run before OpenDictionary and buildVoiceList, which use the grid, translation view,
    // data source and voice combo box created here.
    buildControls();
    // The clipboard viewer raises its event once the controls exist: no dictionary is open
    // yet, so that first look-up does nothing.
    clipboardViewer_->ownerLoaded();

    // Matches the first dictionary button, which buildControls leaves checked.
    OpenDictionary(QString::fromUtf8(kUserDictionary.file), QString::fromUtf8(kUserDictionary.failure));
    buildVoiceList();
}

DictionaryWindow::~DictionaryWindow()
{
    // The viewer is a child widget and is deleted only by the QWidget destructor, after the
    // members below are gone, so its callback is cleared to keep a late clipboard change from
    // reaching them.
    clipboardViewer_->onClipboardChanged = nullptr;
    // The controls go after the table: unbind them first so that none asks a table that is gone.
    dataSource_->setTable(nullptr);
    table_.close();
    database_.close();
}

void DictionaryWindow::buildControls()
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Речник"));
    setFixedSize(425, 259);
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));

    dataSource_ = new DataSource(this);
    dataSource_->setObjectName(QStringLiteral("DataSource1"));
    dataSource_->setTable(&table_);

    // Handlers that may throw run through runGuarded with this window; the two Vokabo connections
    // call Vokabo1Click directly, and it catches on its own.
    speakButton_ = makeSpeedButton(this, "SpeedButton1", QStringLiteral("Изговори"), {0, 0, 25, 25});
    speakButton_->setIcon(glyph(QStringLiteral("speech")));
    connect(speakButton_, &QToolButton::clicked, this, [this] { runGuarded([this] { SpeedButton1Click(); }, this); });

    speedSlider_ = new QSlider(Qt::Horizontal, this);
    speedSlider_->setObjectName(QStringLiteral("TBSpeed"));
    speedSlider_->setToolTip(QStringLiteral("Бързина на диктора"));
    speedSlider_->setGeometry(31, 0, 75, 25);
    // The range -10 to 10 with ticks every 10 gives three marks, at -10, 0 and 10; the value is
    // passed unchanged to the voices as their rate or speed.
    speedSlider_->setRange(-10, 10);
    speedSlider_->setTickInterval(10);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    connect(speedSlider_, &QSlider::valueChanged, this, [this] { runGuarded([this] { TBSpeedChange(); }, this); });

    voiceList_ = new QComboBox(this);
    voiceList_->setObjectName(QStringLiteral("cbVoices"));
    voiceList_->setToolTip(QStringLiteral("Избор на диктор"));
    voiceList_->setGeometry(112, 5, 117, 21);
    voiceList_->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    // Only the user's choice applies a voice; a selection made by the program does not.
    connect(voiceList_, &QComboBox::activated, this, [this] { runGuarded([this] { cbVoicesChange(); }, this); });

    navigator_ = new DBNavigator(this);
    navigator_->setObjectName(QStringLiteral("DBNavigator1"));
    navigator_->setGeometry(235, 1, 189, 25);
    navigator_->setVisibleButtons({DBNavigator::Prior, DBNavigator::Next, DBNavigator::Insert, DBNavigator::Delete,
                                   DBNavigator::Edit, DBNavigator::Post, DBNavigator::Cancel});
    navigator_->setDataSource(dataSource_);

    searchBox_ = new QComboBox(this);
    searchBox_->setObjectName(QStringLiteral("ComboBox1"));
    searchBox_->setGeometry(1, 31, 123, 21);
    searchBox_->setEditable(true);
    // The history grows only by Enter (ComboBox1KeyPress), and typing is never completed from
    // it: the search follows exactly what is typed.
    searchBox_->setInsertPolicy(QComboBox::NoInsert);
    searchBox_->setCompleter(nullptr);
    // eventFilter watches the line edit inside the editable box, and its key events drive the
    // search and the history.
    searchBox_->lineEdit()->installEventFilter(this);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(130, 32, 295, 21);
    dictionaryButtons_ = new QButtonGroup(this);
    dictionaryButtons_->setExclusive(true);
    const struct {
        const char* name;
        const char* hint;
        const char* glyph;
        const char* text;   // where the glyph is missing
        void (DictionaryWindow::*click)();
    } buttons[] = {
        {"SpeedButton2", "Потребителски речник", "dict_user", "П", &DictionaryWindow::SpeedButton2Click},
        {"SpeedButton3", "Английско-българо-английски", "dict_eng", "EN", &DictionaryWindow::SpeedButton3Click},
        {"SpeedButton4", "Френско-българо-френски", "dict_fra", "FR", &DictionaryWindow::SpeedButton4Click},
    };
    // The three buttons sit side by side, 23 pixels apart: x = 0, 23 and 46.
    int left = 0;
    for (const auto& b : buttons) {
        QToolButton* button = makeSpeedButton(panel, b.name, QString::fromUtf8(b.hint), {left, 0, 23, 22});
        const QIcon icon = glyph(QString::fromLatin1(b.glyph));
        if (icon.isNull())
            button->setText(QString::fromUtf8(b.text));
        else
            button->setIcon(icon);
        button->setCheckable(true);
        dictionaryButtons_->addButton(button);
        // The member pointer is captured by value, so each button keeps calling its own handler
        // after the loop ends.
        connect(button, &QToolButton::clicked, this, [this, click = b.click] { runGuarded([&] { (this->*click)(); }, this); });
        left += 23;
    }
    // In the exclusive group one dictionary is shown as chosen; the user dictionary's button
    // starts checked, matching the dictionary the constructor opens.
    dictionaryButtons_->buttons().first()->setChecked(true);

    grid_ = new DBGrid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setGeometry(1, 58, 123, 201);
    grid_->setDataSource(dataSource_);
    grid_->setColumns({QStringLiteral("word")});
    // Stays read-only until the table's insert or edit hook calls setEditable(true).
    grid_->setReadOnly(true);
    QPalette gridPalette = grid_->palette();
    gridPalette.setColor(QPalette::Base, Qt::white);
    grid_->setPalette(gridPalette);
    connect(grid_, &DBGrid::doubleClicked, this, [this] { runGuarded([this] { SpeedButton1Click(); }, this); });
    // Any key pressed in the grid copies the current entry into the word file, as the menu's
    // Vokabo item does.
    connect(grid_, &DBGrid::keyPressed, this, [this] { Vokabo1Click(); });
    connect(grid_, &DBGrid::mouseEntered, this, [this] { runGuarded([this] { DBGrid1MouseEnter(); }, this); });

    translation_ = new DBRichEdit(this);
    translation_->setObjectName(QStringLiteral("DBRichEdit1"));
    translation_->setGeometry(130, 58, 294, 198);
    translation_->setFont(pixelFont(QStringLiteral("Lucida Sans Unicode"), 16));
    translation_->setReadOnly(true);
    translation_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    translation_->setDataSource(dataSource_);
    translation_->setDataField(QStringLiteral("transl"));

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* toVokabo = popupMenu_->addAction(QStringLiteral("към Vokabo"));
    toVokabo->setObjectName(QStringLiteral("Vokabo1"));
    connect(toVokabo, &QAction::triggered, this, [this] { Vokabo1Click(); });
    QAction* count = popupMenu_->addAction(QStringLiteral("брой думи"));
    count->setObjectName(QStringLiteral("N1"));
    connect(count, &QAction::triggered, this, [this] { runGuarded([this] { N1Click(); }, this); });
    // The context menu is offered only on the translation view, placed at the clicked point
    // converted to screen coordinates.
    translation_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(translation_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu_->popup(translation_->mapToGlobal(at)); });

    clipboardViewer_ = new KlipCBViewer(this);
    clipboardViewer_->setObjectName(QStringLiteral("KlipCBViewer1"));
    clipboardViewer_->onClipboardChanged = [this](KlipCBViewer&) { KlipCBViewer1ClipboardChanged(); };

    // The window to bring forward when a copied word is found: the one the user worked in last.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now)
            lastActiveWindow_ = now->window();
    });
}

void DictionaryWindow::buildVoiceList()
{
    // If the first-generation voice cannot be created, voice_ stays null and SpeedButton1Click
    // reports it; a failure later in the block keeps the entries already added.
    try {
        voice_ = std::make_unique<platform::SpVoice>();
        const QList<platform::VoiceToken> tokens = voice_->getVoices();
        for (int i = 0; i < tokens.size(); ++i) {
            // The combo item added next gets the same index as this entry has in voices_.
            voices_.push_back({SpeechVersion::kSapi5, i, tokens[i]});
            voiceList_->addItem(tokens[i].attribute(QStringLiteral("Name")));
        }
        if (!tokens.isEmpty()) {
            // Stays 0 when no first-generation voices are found.
            sapi5VoiceCount_ = static_cast<int>(tokens.size());
            voiceList_->setCurrentIndex(0);
            // A programmatic selection does not emit activated, so the first voice is applied by
            // this explicit call.
            cbVoicesChange();
        }
        // The slider starts at the voice's own rate; setSpeed then applies that rate back to the
        // selected voice.
        setSpeed(voice_->rate());
    } catch (const std::exception&) {
        // Without first-generation voices the list holds the others only.
    }

    try {
        sapi4_.createAudioDestination();
    } catch (const std::exception&) {
        // Without a destination the second-generation voices say nothing.
    }
    try {
        const QStringList names = sapi4_.enumerateVoices();
        for (int i = 0; i < names.size(); ++i) {
            // Second-generation entries carry no token; they are told apart by their version and
            // by their position after the first-generation entries.
            voices_.push_back({SpeechVersion::kSapi4, i, std::nullopt});
            voiceList_->addItem(names[i]);
        }
        // Selects the first entry of the whole list, which is a first-generation voice whenever
        // one was found.
        if (voiceList_->count() > 0)
            voiceList_->setCurrentIndex(0);
    } catch (const std::exception&) {
        // Without second-generation voices the list holds the others only.
    }
    try {
        sapi4_.selectVoice();
    } catch (const std::exception&) {
        // Without a central the second-generation voices say nothing.
    }
}

void DictionaryWindow::setEditable(bool editable)
{
    grid_->setReadOnly(!editable);
    translation_->setReadOnly(!editable);
}

// Throws when the combo has no selection (index -1, as setVoiceIndex leaves for an index out of
// range) or when the index is past the end of voices_.
const SpeechVersion& DictionaryWindow::selectedVoice() const
{
    const int i = voiceList_->currentIndex();
    if (i < 0 || i >= static_cast<int>(voices_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return voices_[static_cast<size_t>(i)];
}

void DictionaryWindow::OpenDictionary(const QString& file, const QString& failureMessage)
{
    // Both are closed before the file name changes, and the data source is pointed at the table
    // again, so the grid and translation view follow the newly opened table.
    database_.close();
    table_.close();
    dataSource_->setTable(&table_);
    try {
        // The path is the program folder followed by the relative name, e.g. programDir_ +
        // "/Dictionaries/eng-bul-eng.ABS"; all three files use the same database name, table name
        // and word index.
        database_.setDatabaseFileName((programDir_ + file).toStdString());
        database_.setDatabaseName("diction");
        table_.setDatabaseName("diction");
        table_.setTableName("dictionary");
        table_.setIndexName("word");
        grid_->setColumns({QStringLiteral("word")});
        translation_->setDataField(QStringLiteral("transl"));
        database_.open();
        table_.open();
    } catch (const std::exception&) {
        // After a failure the database and table stay closed, so handlers that check
        // table_.active() do nothing.
        showMessage(failureMessage, this);
    }
}

void DictionaryWindow::saveWordFile()
{
    // Switches to the user dictionary even when no word file is open; the dictionary buttons are
    // not updated.
    OpenDictionary(QString::fromUtf8(kUserDictionary.file),
                   QStringLiteral("Не може да намери базата данни на речника /dictionary.abs"));
    if (!wordFile_ || !wordFile_->wordTable().active())
        return;
    wordFile_->releaseAlwaysSpeak();
    // The shown word is passed as a callback, not as a value.
    saveWordsIntoDictionary(wordFile_->wordTable(), table_, [this] { return wordFile_->shownWord(); });
}

int DictionaryWindow::voiceIndex() const
{
    return voiceList_->currentIndex();
}

void DictionaryWindow::setVoiceIndex(int index)
{
    // An index outside the list becomes -1: with 5 entries, index 7 leaves no selection, and a
    // later selectedVoice call throws.
    voiceList_->setCurrentIndex(index >= 0 && index < voiceList_->count() ? index : -1);
}

int DictionaryWindow::speed() const
{
    return speedSlider_->value();
}

void DictionaryWindow::setSpeed(int position)
{
    {
        // The speed is applied here, so that its failure reaches the caller.
        const QSignalBlocker quiet(speedSlider_);
        speedSlider_->setValue(position);
    }
    TBSpeedChange();
}

void DictionaryWindow::SpeedButton1Click()
{
    // Throws before anything is spoken when no voice is selected.
    const SpeechVersion& entry = selectedVoice();
    if (entry.version == SpeechVersion::kSapi4) {
        // Without a second-generation central the button does nothing and shows no message.
        if (!sapi4_.central())
            return;
        const QString headword = QString::fromStdString(table_.fieldNamed("word").asString());
        try {
            sapi4_.speak(headword, speed());
        } catch (const std::exception&) {
            // A voice that fails says nothing.
        }
        return;
    }
    if (!voice_) {
        showMessage(QStringLiteral("Нужен Ви e SAPI5.x"), this);
        return;
    }
    if (!voice_->voice()) {
        showMessage(QStringLiteral("Нужен Ви е Диктор"), this);
        return;
    }
    // Speaks the current headword asynchronously, so the click returns while the voice is still
    // talking.
    voice_->speak(u' ' + QString::fromStdString(table_.fieldNamed("word").asString()), platform::SpeakAsync);
}

void DictionaryWindow::SpeedButton2Click()
{
    OpenDictionary(QString::fromUtf8(kUserDictionary.file), QString::fromUtf8(kUserDictionary.failure));
}

void DictionaryWindow::SpeedButton3Click()
{
    OpenDictionary(QString::fromUtf8(kEnglishDictionary.file), QString::fromUtf8(kEnglishDictionary.failure));
}

void DictionaryWindow::SpeedButton4Click()
{
    OpenDictionary(QString::fromUtf8(kFrenchDictionary.file), QString::fromUtf8(kFrenchDictionary.failure));
}

void DictionaryWindow::ComboBox1KeyUp()
{
    // Runs on each non-repeating key release in the search box and searches the open table for the
    // box's whole current text.
    searchAsTyped(table_, searchBox_->currentText());
}

void DictionaryWindow::ComboBox1KeyPress(const QString& text)
{
    // Enter arrives as a carriage return; each press appends the current text to the history, even
    // when that text is already listed.
    if (text == QStringLiteral("\r"))
        searchBox_->addItem(searchBox_->currentText());
}

void DictionaryWindow::DBGrid1MouseEnter()
{
    // Leaving the edit state at once re-reads the entry and drops a change the grid or the
    // translation view started but did not post.
    table_.edit();
    table_.cancel();
}

void DictionaryWindow::Vokabo1Click()
{
    try {
        if (!wordFile_) {
            showMessage(QStringLiteral("Отворете база данни или създайте нова!"), this);
            return;
        }
        if (const auto message = copyEntryIntoWordFile(table_, wordFile_->wordTable(), wordFile_->exercise()))
            showMessage(*message, this);
    } catch (...) {
        // Copying reports its two messages only.
    }
}

void DictionaryWindow::N1Click()
{
    // Shows nothing when no dictionary is open.
    if (table_.active())
        showMessage(QStringLiteral("Брой думи: ") + QString::number(table_.recordCount()), this);
}

void DictionaryWindow::cbVoicesChange()
{
    // An empty list means there are no voices to apply; a non-empty list with no selection throws
    // in selectedVoice.
    if (voices_.empty())
        return;
    const SpeechVersion& entry = selectedVoice();
    if (entry.version == SpeechVersion::kSapi5) {
        // A first-generation entry exists only when voice_ was created, so voice_ is not null
        // here.
        voice_->setVoice(*entry.token);
        // Skipping INT_MAX sentences cuts off any speech in progress before the new voice and the
        // slider's rate are set.
        voice_->skip(QStringLiteral("Sentence"), INT_MAX);
        voice_->setRate(speed());
    } else if (sapi4_.hasEnumerator()) {
        // Subtracts the first-generation count from the combo index: with 3 first-generation
        // voices, combo index 4 selects second-generation voice 1.
        sapi4_.chooseVoice(voiceIndex() - sapi5VoiceCount_);
    }
}

void DictionaryWindow::TBSpeedChange()
{
    if (voices_.empty())
        return;
    const SpeechVersion& entry = selectedVoice();
    if (entry.version == SpeechVersion::kSapi4) {
        try {
            // The speed is injected as a control tag; for example, slider value 5 sends \Spd=5\.
            if (platform::TtsCentral* central = sapi4_.central())
                central->inject(QStringLiteral("\\Spd=%1\\").arg(speed()));
        } catch (const std::exception&) {
            // The speaking step sends its own speed before every headword.
        }
        return;
    }
    // As in cbVoicesChange, speech in progress is cut off before the new rate applies.
    voice_->skip(QStringLiteral("Sentence"), INT_MAX);
    voice_->setRate(speed());
}

void DictionaryWindow::KlipCBViewer1ClipboardChanged()
{
    try {
        // Returns before the box is touched when no dictionary is open, as on the viewer's first
        // event during construction.
        if (!table_.active())
            return;
        const QString copied = QGuiApplication::clipboard()->text();
        // Setting the edit text raises no key events, so searchAsTyped does not run;
        // lookUpCopiedText does the search instead.
        searchBox_->setEditText(copied);
        if (lookUpCopiedText(table_, copied) == CopiedTextLookup::Found)
            drawAttention();
    } catch (...) {
        // A look-up that fails leaves the box and the entry as far as it got.
    }
}

void DictionaryWindow::drawAttention()
{
    // activeWindow is null while another program has the focus; the window this program last
    // focused is used then, or none when it has been deleted, since QPointer clears itself.
    QWidget* target = QApplication::activeWindow();
    if (!target)
        target = lastActiveWindow_;
    if (target) {
        // alert signals the window when it is not the active one.
        QApplication::alert(target);
        // A hidden window is not shown by this.
        if (target->isVisible() && target->isEnabled()) {
            target->raise();
            target->activateWindow();
        }
    }
    // Emitted whether or not a window was found.
    emit attentionDrawn();
}

bool DictionaryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchBox_->lineEdit()) {
        // Auto-repeated events are ignored, so holding a key down searches once, when the key is
        // released.
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            runGuarded([this] { ComboBox1KeyUp(); }, this);
        else if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty())
            ComboBox1KeyPress(static_cast<QKeyEvent*>(event)->text());
    }
    // The event is not consumed, so the line edit still handles every key itself.
    return QWidget::eventFilter(watched, event);
}
