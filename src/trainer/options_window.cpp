/*
 * Builds the options window and ties its controls to the main window, through MainWindowLink, and
 * to the dictionary window. Construction runs in a fixed order: build the controls, disable the
 * recognizer buttons when recognition is missing, list the characters and load the first, then
 * read the settings file, whose character values need the loaded character. Destruction reverses
 * this: the farewell wave, then unloading the character and deleting the control, then writing the
 * settings. The character control is made here with the main window as owner and handed to it, and
 * is deleted here at shut-down. characterName_ tracks which character is loaded, so that a change
 * of the list can unload it.
 */
#include "trainer/options_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "platform/character/agent.h"
#include "platform/character/character.h"
#include "platform/recognition/sp_shared_reco_context.h"
#include "trainer/character_files.h"
#include "trainer/dictionary_window.h"
#include "trainer/ini_file.h"
#include "trainer/main_window_link.h"
#include "trainer/message_box.h"

namespace {

// Section names in the settings file; the main window's own section is read and written through
// MainWindowLink.
const QString kOptions = QStringLiteral("Опции");
const QString kDictionary = QStringLiteral("Речник");

// The character stands at the main window's left + 328 and this far below its top: 333 after
// choosing a character, 338 after switching it on.
constexpr int kCharacterLeft = 328;
constexpr int kBelowAfterChoosing = 333;
constexpr int kBelowAfterSwitchingOn = 338;
// Speed passed to each moveTo that places the character.
constexpr int kMoveSpeed = 20;

// One recognizer settings button: its object name and caption, its place in the group box, the UI
// type asked of the recognizer, and the dialog title.
struct RecognizerButton {
    const char* name;
    const char* caption;
    QRect place;
    const char* type;
    const char* title;
    bool enabled;   // as the window definition has it
};

// In the order the start-up disables them when recognition is missing.
const RecognizerButton kRecognizerButtons[7] = {
    {"btnUserSettings", "Потр. настройки", {83, 20, 118, 25}, "RecoProfileProperties", "User Settings", true},
    {"btnAudioVol", "Настр. звук", {2, 51, 75, 25}, "AudioVolume", "Audio Volume", false},
    {"btnEngineProps", "Свойства", {3, 113, 73, 25}, "EngineProperties", "Engine Properties", false},
    {"btnAudioProps", "Звук настройки", {82, 113, 119, 25}, "AudioProperties", "Audio Properties", false},
    {"btnTrainMic", "Проверка микрофон", {83, 51, 118, 25}, "MicTraining", "Microphone Setup", true},
    {"btnLexicon", "Лексикон", {2, 20, 75, 25}, "AddRemoveWord", "Add/Remove Word", true},
    {"btnTrainGeneral", "Тренер на прозношение", {3, 82, 198, 25}, "UserTraining", "Speaker Training", true},
};

// Places a checkbox where the window definition puts it; only its width may grow, to the size
// hint.
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect place, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The caption is never cut off where the font is wider than the window definition's.
    place.setWidth(std::max(place.width(), box->sizeHint().width()));
    box->setGeometry(place);
    box->setChecked(checked);
    return box;
}

} // namespace

OptionsWindow::OptionsWindow(MainWindowLink& main, DictionaryWindow& dictionary, const QString& programDir,
                             const QString& settingsFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), dictionary_(dictionary), programDir_(programDir)
{
    buildControls();
    // Runs after buildControls and overrides the table's enabled flags, so all seven buttons are
    // off when recognition is missing.
    if (main_.recognitionMissing()) {
        for (QPushButton* b : recognizerButtons_)
            b->setEnabled(false);
    }
    // The character is loaded before the settings are read, because readSettings applies the
    // character switches only when characterInUse is true, that is, once the control exists and
    // the list has entries.
    startCharacter();
    // mkpath also returns at once when the folder already exists.
    QDir().mkpath(settingsFolder);
    // The file stays open until the destructor, which releases it only after writing.
    settings_ = std::make_unique<IniFile>(settingsFolder + QStringLiteral("/vokabo.ini"));
    try {
        readSettings();
    } catch (const std::exception&) {
        // The first value that cannot be applied ends the reading; the rest keep their defaults.
    }
}

OptionsWindow::~OptionsWindow()
{
    // The farewell and the deletion of the character control come before writeSettings, which
    // reads only the checkboxes, the list and the window positions, not the character itself.
    sayGoodbye();
    try {
        writeSettings();
    } catch (const std::exception&) {
        // Values written before the failure stay in the file.
    }
    settings_.reset();
}

void OptionsWindow::buildControls()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Опции настройка"));
    // A fixed size and a pixel-sized font keep the absolute geometry taken from the window
    // definition in place.
    setFixedSize(417, 225);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, 417, 225);

    auto* recognizer = new QGroupBox(QStringLiteral("Настройки говор в текст"), panel);
    recognizer->setObjectName(QStringLiteral("GroupBox1"));
    recognizer->setGeometry(6, 8, 215, 177);
    // Button i is stored at recognizerButtons_[i], so the array keeps the order of
    // kRecognizerButtons that the start-up relies on.
    for (size_t i = 0; i < std::size(kRecognizerButtons); ++i) {
        const RecognizerButton& def = kRecognizerButtons[i];
        auto* button = new QPushButton(QString::fromUtf8(def.caption), recognizer);
        button->setObjectName(QString::fromLatin1(def.name));
        button->setGeometry(def.place);
        button->setEnabled(def.enabled);
        // def is captured by reference; it points into the static table, which lives for the whole
        // program, so the reference stays valid for every later click.
        connect(button, &QPushButton::clicked, this, [this, &def] {
            runGuarded([&] { ShowRecognizerDialog(QString::fromLatin1(def.type), QString::fromLatin1(def.title)); },
                       this);
        });
        recognizerButtons_[i] = button;
    }
    // Checked by default; readSettings may change it from the file.
    grammarFile_ = makeCheckBox(recognizer, "cbGrammarFile", QStringLiteral("Използвай граматичен файл"),
                                {1, 144, 182, 17}, true);

    auto* character = new QGroupBox(QStringLiteral("Настройки Герой"), panel);
    character->setObjectName(QStringLiteral("GroupBox3"));
    character->setGeometry(227, 8, 185, 138);
    auto* label = new QLabel(QStringLiteral("Избери герой"), character);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(3, 19);
    characters_ = new QComboBox(character);
    characters_->setObjectName(QStringLiteral("cbAgents"));
    characters_->setGeometry(3, 38, 102, 21);
    // activated fires only on a user's choice, not on setCurrentIndex, so readSettings calls
    // cbAgentsChange itself after setting the index.
    connect(characters_, &QComboBox::activated, this, [this] { runGuarded([this] { cbAgentsChange(); }, this); });
    // Checked before the connect below, so building the controls runs no handler.
    useCharacter_ = makeCheckBox(character, "cbMSAgent", QStringLiteral("Изплзвай герой"), {3, 65, 97, 17}, true);
    // A change of state by the program runs the handler too, as a click does.
    connect(useCharacter_, &QCheckBox::toggled, this, [this] { runGuarded([this] { cbMSAgentClick(); }, this); });
    characterSound_ = makeCheckBox(character, "cbMSAgentSound", QStringLiteral("Звуков ефект"), {3, 88, 97, 17}, true);
    // toggled also fires when disableCharacterOptions or readSettings sets the state, not only on
    // a click.
    connect(characterSound_, &QCheckBox::toggled, this, [this] { runGuarded([this] { cbMSAgentSoundClick(); }, this); });
    characterError_ = new QLabel(character);
    characterError_->setObjectName(QStringLiteral("lblAgentErrText"));
    characterError_->setGeometry(9, 111, 173, 27);
    characterError_->setWordWrap(true);
    // The error label shows why the character options were switched off, in red.
    QPalette red = characterError_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    characterError_->setPalette(red);

    // Read and written through the main window's section as "Запомни", not under "Опции".
    bookMark_ = makeCheckBox(panel, "cbBookMark", QStringLiteral("Запомни докъде съм стигнал"), {227, 152, 179, 17},
                             true);

    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setGeometry(168, 191, 75, 25);
    // OK only hides the window; each control takes effect in its own handler, and the settings are
    // saved at destruction.
    connect(ok, &QPushButton::clicked, this, &OptionsWindow::btnOKClick);
}

bool OptionsWindow::characterInUse() const
{
    // This is also true when startCharacter made the control but loading the character threw,
    // since the control stays handed over and the list keeps its entries.
    return main_.agent() != nullptr && characters_->count() > 0;
}

bool OptionsWindow::grammarFileOn() const
{
    return grammarFile_->isChecked();
}

const QAbstractButton* OptionsWindow::grammarFileOption() const
{
    return grammarFile_;
}

QString OptionsWindow::charactersFolder() const
{
    return programDir_ + QStringLiteral("/chars");
}

platform::Character* OptionsWindow::character() const
{
    platform::Agent* agent = main_.agent();
    if (!agent || characterName_.isEmpty())
        return nullptr;
    // The name is first looked up case-insensitively among the loaded characters, so a name that
    // was unloaded or never loaded yields null instead of reaching character(name).
    return agent->characters().names().contains(characterName_, Qt::CaseInsensitive)
               ? &agent->characters().character(characterName_)
               : nullptr;
}

QPoint OptionsWindow::characterPlace(int below) const
{
    // The character service takes 16-bit screen coordinates.
    const QPoint mainTopLeft = main_.window().frameGeometry().topLeft();
    // Example: a main window frame at (100, 50) with below 333 gives (428, 383). The sums are cut
    // to 16 bits.
    return {static_cast<qint16>(mainTopLeft.x() + kCharacterLeft), static_cast<qint16>(mainTopLeft.y() + below)};
}

// Unchecking runs the toggled handlers as a click would; disabling both boxes keeps the user from
// switching them back on.
void OptionsWindow::disableCharacterOptions(const QString& why)
{
    useCharacter_->setChecked(false);
    useCharacter_->setEnabled(false);
    characterSound_->setChecked(false);
    characterSound_->setEnabled(false);
    characterError_->setText(why);
}

void OptionsWindow::startCharacter()
{
    try {
        characters_->addItems(listCharacters(charactersFolder()));
        // With no entries no control is made, so agent() stays null and characterInUse is false;
        // noCharacters_ is passed to the advisor.
        if (characters_->count() == 0) {
            disableCharacterOptions(QStringLiteral("Инсталирайте само герои: Merlin, Peddy, Genie!"));
            noCharacters_ = true;
            return;
        }
        characters_->setCurrentIndex(0);
        // Owned by the main window as its QObject parent, but deleted explicitly in sayGoodbye.
        auto* agent = new platform::Agent(&main_.window());
        main_.setAgent(agent);
        // The control is disconnected while the character loads and connected again after, as in
        // cbAgentsChange.
        agent->setConnected(false);
        characterName_ = characters_->currentText();
        platform::Character& loaded =
            agent->characters().load(characterName_, characterFile(charactersFolder(), characterName_));
        main_.setCharacter(&loaded);
        agent->setConnected(true);
        hookCharacterNotifications();
        main_.appendAnimationNames(loaded.animationNames());
    } catch (const std::exception&) {
        disableCharacterOptions(QStringLiteral("Инсталирайте MSAgentServer и MSCharachters!"));
    }
}

void OptionsWindow::ShowRecognizerDialog(const QString& type, const QString& title)
{
    // Without a recognition context nothing opens; otherwise only dialogs the recognizer reports
    // as supported for that type are shown.
    platform::SpSharedRecoContext* context = main_.recoContext();
    if (!context)
        return;
    platform::SpRecognizer& recognizer = context->recognizer();
    if (recognizer.isUISupported(type))
        recognizer.displayUI(this, title, type);
}

void OptionsWindow::cbAgentsChange()
{
    platform::Agent* agent = main_.agent();
    if (!agent)
        return;
    agent->setConnected(false);
    // The current character is unloaded before the new choice is checked, so when the new file is
    // missing the main window is left with no character and characterName_ keeps the old name.
    agent->characters().unload(characterName_);
    main_.setCharacter(nullptr);

    const QString name = characters_->currentText();
    const QString file = characterFile(charactersFolder(), name);
    // The character counts as present when name.acs exists relative to the current directory or
    // the file exists at characterFile's path; load is always given the latter.
    if (!QFileInfo::exists(name + QStringLiteral(".acs")) && !QFileInfo::exists(file)) {
        useCharacter_->setEnabled(false);
        showMessage(QStringLiteral("Заредете Герой"), this);
        return;
    }
    characterName_ = name;
    platform::Character& loaded = agent->characters().load(name, file);
    main_.setCharacter(&loaded);
    agent->setConnected(true);
    // Cleared before appending, so the hidden list holds only the new character's animations.
    main_.clearAnimationNames();
    main_.appendAnimationNames(loaded.animationNames());
    // The sound switch is applied to the newly loaded character here, because cbMSAgentSoundClick
    // runs only when the switch changes.
    loaded.setSoundEffectsOn(characterSound_->isChecked());
    // Shown and placed only when the character is switched on, at the 333 offset used after
    // choosing.
    if (useCharacter_->isChecked()) {
        loaded.show(false);
        const QPoint at = characterPlace(kBelowAfterChoosing);
        loaded.moveTo(at.x(), at.y(), kMoveSpeed);
    }
}

void OptionsWindow::cbMSAgentClick()
{
    platform::Character* c = character();
    if (!main_.agent() || !c)
        return;
    // Switching off only hides; switching on shows the character, places it at the 338 offset,
    // refreshes the animation list and hooks requestComplete again.
    if (!useCharacter_->isChecked()) {
        c->hide(false);
        return;
    }
    c->show(false);
    const QPoint at = characterPlace(kBelowAfterSwitchingOn);
    c->moveTo(at.x(), at.y(), kMoveSpeed);
    main_.clearAnimationNames();
    main_.appendAnimationNames(c->animationNames());
    hookCharacterNotifications();
}

void OptionsWindow::hookCharacterNotifications()
{
    // Hooked again each time the character is switched on: once is enough, so the old link goes.
    QObject::disconnect(requestComplete_);
    // The main window is the receiver context, so Qt drops the connection when that window is
    // destroyed; the lambda holds the link by reference.
    requestComplete_ = connect(main_.agent(), &platform::Agent::requestComplete, &main_.window(),
                               [&main = main_](const platform::AgentRequestPtr& r) { main.characterRequestComplete(r); });
}

void OptionsWindow::cbMSAgentSoundClick()
{
    // Every selection of the list switches the sounds, the first one too.
    if (platform::Character* c = character())
        c->setSoundEffectsOn(characterSound_->isChecked());
}

void OptionsWindow::btnOKClick()
{
    hide();
}

// The order matters: the main window's section first, then this window's position and options, the
// character switches only when characterInUse, and the dictionary window last. Each read passes
// the control's current value as the default.
void OptionsWindow::readSettings()
{
    IniFile& ini = *settings_;
    main_.readSettings(ini, *bookMark_);

    const int top = ini.readInteger(kOptions, QStringLiteral("Горе"), y());
    const int left = ini.readInteger(kOptions, QStringLiteral("Ляво"), x());
    move(left, top);
    grammarFile_->setChecked(ini.readBool(kOptions, QStringLiteral("Граматика"), grammarFile_->isChecked()));
    if (characterInUse()) {
        // setChecked fires toggled only on a change, so the explicit call below applies the sound
        // state even when it stayed the same.
        characterSound_->setChecked(
            ini.readBool(kOptions, QStringLiteral("Герой звук"), characterSound_->isChecked()));
        if (platform::Character* c = character())
            c->setSoundEffectsOn(characterSound_->isChecked());
        // When its state changes, this runs cbMSAgentClick through toggled.
        useCharacter_->setChecked(ini.readBool(kOptions, QStringLiteral("Използвай герой"), useCharacter_->isChecked()));
        if (useCharacter_->isChecked()) {
            characters_->setCurrentIndex(ini.readInteger(kOptions, QStringLiteral("Герой"), characters_->currentIndex()));
            cbAgentsChange();
            if (platform::Character* c = character()) {
                // Wave then RestPose greet the user once the settings have chosen and shown the
                // character.
                c->play(QStringLiteral("Wave"));
                c->play(QStringLiteral("RestPose"));
            }
        }
    }

    const int dictionaryTop = ini.readInteger(kDictionary, QStringLiteral("Горе"), dictionary_.y());
    const int dictionaryLeft = ini.readInteger(kDictionary, QStringLiteral("Ляво"), dictionary_.x());
    dictionary_.move(dictionaryLeft, dictionaryTop);
    dictionary_.setVoiceIndex(ini.readInteger(kDictionary, QStringLiteral("Диктор No:"), dictionary_.voiceIndex()));
    dictionary_.setSpeed(ini.readInteger(kDictionary, QStringLiteral("Скорост"), dictionary_.speed()));
    // Applies the voice and speed just set, as a user's choice of voice would.
    dictionary_.cbVoicesChange();
}

void OptionsWindow::sayGoodbye()
{
    // The two try blocks are separate, so a failing farewell still lets the character be unloaded
    // and the control deleted.
    try {
        if (useCharacter_->isChecked() && characterInUse()) {
            if (platform::Character* c = character()) {
                c->play(QStringLiteral("Wave"));
                c->hide(false);
                // The wave plays while we wait: the character is drawn by this thread's events.
                QEventLoop wait;
                QTimer::singleShot(farewellWaitMs, &wait, &QEventLoop::quit);
                // ExcludeUserInputEvents keeps clicks and keys away from the closing windows
                // during the wait; farewellWaitMs 3400 is a 3.4-second pause.
                wait.exec(QEventLoop::ExcludeUserInputEvents);
            }
        }
    } catch (const std::exception&) {
        // Shut-down goes on without the farewell.
    }
    try {
        if (platform::Agent* agent = main_.agent()) {
            // The main window drops its pointers before the unload and the delete, so they never
            // refer to a freed character or control.
            main_.setCharacter(nullptr);
            agent->characters().unload(characters_->currentText());
            main_.setAgent(nullptr);
            delete agent;
        }
    } catch (const std::exception&) {
        // The control then goes with the main window.
    }
}

// Writes the same keys readSettings reads, in the same sections, but without conditions, including
// the character switches when no character is in use. A write that throws stops the rest; the
// destructor catches it.
void OptionsWindow::writeSettings()
{
    IniFile& ini = *settings_;
    main_.writeSettings(ini, bookMark_->isChecked());

    ini.writeInteger(kOptions, QStringLiteral("Горе"), y());
    ini.writeInteger(kOptions, QStringLiteral("Ляво"), x());
    ini.writeBool(kOptions, QStringLiteral("Граматика"), grammarFile_->isChecked());
    ini.writeBool(kOptions, QStringLiteral("Използвай герой"), useCharacter_->isChecked());
    ini.writeBool(kOptions, QStringLiteral("Герой звук"), characterSound_->isChecked());
    // The list index is stored, not the name, so it refers to the same character only while the
    // folder lists the same entries in the same order.
    ini.writeInteger(kOptions, QStringLiteral("Герой"), characters_->currentIndex());

    ini.writeInteger(kDictionary, QStringLiteral("Горе"), dictionary_.y());
    ini.writeInteger(kDictionary, QStringLiteral("Ляво"), dictionary_.x());
    ini.writeInteger(kDictionary, QStringLiteral("Диктор No:"), dictionary_.voiceIndex());
    ini.writeInteger(kDictionary, QStringLiteral("Скорост"), dictionary_.speed());
}
