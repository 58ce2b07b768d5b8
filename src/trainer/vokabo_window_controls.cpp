/*
 * Creates the whole control tree of the practice window in one pass, with each widget at a fixed
 * pixel rectangle inside a left frame that spans the 471 × 443 client area. Small helpers name and
 * position each widget, frame the panels and make the flat, unfocusable glyph buttons. The
 * controls stack in bands from top to bottom: file and navigation buttons, then speech and tool
 * buttons, then position labels with a scroll bar, then the word and translation editors beside
 * the exercise choice, and finally the answer line. Some controls share a place with another that
 * starts hidden. The two data-aware editors get their field names here but no data source.
 */
#include "trainer/vokabo_window_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"
#include "trainer/widgets/glyphs.h"
#include "trainer/widgets/mouth_view.h"
#include "trainer/widgets/radio_group.h"

namespace {

// Gives a new widget its object name, converted from Latin-1, and its absolute geometry, then
// returns it, so creating, naming and placing fit in one expression.
template <class W>
W* place(W* w, const char* name, int left, int top, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

// A placed frame with a raised panel border; each of the four bands of the window is one of these.
QFrame* panel(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* f = place(new QFrame(parent), name, left, top, width, height);
    f->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return f;
}

// Every glyph button is 25 × 25 px and flat until hovered, and it never takes keyboard focus, so a
// click leaves focus where it was. The hint is read as UTF-8, which the Bulgarian tooltips need.
// With toggle true the button stays down after a click.
QToolButton* glyphButton(QWidget* parent, const char* name, const char* glyphName, const char* hint, int left,
                         int top, bool toggle = false)
{
    auto* b = place(new QToolButton(parent), name, left, top, 25, 25);
    b->setIcon(glyph(QString::fromLatin1(glyphName)));
    b->setToolTip(QString::fromUtf8(hint));
    b->setCheckable(toggle);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

void VokaboWindowControls::build(QWidget& window)
{
    // Parent of every control below; it covers the whole 471 × 443 client area, so all later
    // coordinates are relative to its top-left corner.
    pleft = place(new QFrame(&window), "pleft", 0, 0, 471, 443);

    // First band, y 2 to 35: the two file buttons sit at x 4 and 30, the 225 px navigator runs
    // from x 60 to 285, and the sunken answer-check frame runs from x 292 to 461.
    Panel1 = panel(pleft, "Panel1", 2, 2, 467, 33);
    sbtnNewTable = glyphButton(Panel1, "sbtnNewTable", "new_table", "Създава нов файл с думи", 4, 4);
    sbtnOpenTable = glyphButton(Panel1, "sbtnOpenTable", "open_table", "Отваря съществуващ файл с думи", 30, 4);
    DBNavigator1 = place(new DBNavigator(Panel1), "DBNavigator1", 60, 4, 225, 25);
    DBNavigator1->setToolTip(QStringLiteral("Навигатор"));
    pChecks = place(new QFrame(Panel1), "pChecks", 292, 4, 169, 24);
    pChecks->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pChecks->setToolTip(QStringLiteral("Показва верен/грешен отговор"));

    pControl = panel(pleft, "pControl", 2, 35, 467, 33);
    sbtnSpeech = glyphButton(pControl, "sbtnSpeech", "speech", "Изговори", 3, 4);
    // Checkable, so it stays down; this and Button13 are the only toggles in this band.
    sbtnAlwaysSpeech = glyphButton(pControl, "sbtnAlwaysSpeech", "always_speech", "Винаги изговаряй", 28, 4, true);
    Button14 = glyphButton(pControl, "Button14", "reveal", "Покажи значението на думата", 53, 4);
    Button13 = glyphButton(pControl, "Button13", "timer", "Включи таймера", 78, 4, true);
    SpinEdit1 = place(new QSpinBox(pControl), "SpinEdit1", 105, 5, 40, 23);
    // Timer interval, limited to 0..20 and starting at 2.
    SpinEdit1->setRange(0, 20);
    SpinEdit1->setValue(2);
    SpinEdit1->setToolTip(QStringLiteral("Интервал на таймера"));
    cbVoices = place(new QComboBox(pControl), "cbVoices", 148, 5, 116, 23);
    cbVoices->setToolTip(QStringLiteral("Избор на диктор"));
    TBSpeed = place(new QSlider(Qt::Horizontal, pControl), "TBSpeed", 266, 5, 94, 23);
    // The speed runs from -10 to 10; the value keeps the slider's default 0, the middle of that
    // range.
    TBSpeed->setRange(-10, 10);
    TBSpeed->setToolTip(QStringLiteral("Бързина на диктора"));
    sbDictionary = glyphButton(pControl, "sbDictionary", "dictionary", "Покажи речника", 362, 4);
    sbSaveToDict = glyphButton(pControl, "sbSaveToDict", "save_to_dict", "Запази в потребителския речник", 387, 4);
    sbtnOptions = glyphButton(pControl, "sbtnOptions", "options", "Настройки", 412, 4);
    sbAnalizator = glyphButton(pControl, "sbAnalizator", "advisor", "Съветник", 437, 4);

    // Third band, from y 69: the counter labels and the scroll bar take the left 318 px, and help
    // and info sit at x 400 and 430.
    Panel3 = panel(pleft, "Panel3", 4, 69, 467, 41);
    Label1 = place(new QLabel(QStringLiteral("0"), Panel3), "Label1", 5, 2, 40, 15);
    Label2 = place(new QLabel(QStringLiteral("дума 0"), Panel3), "Label2", 130, 2, 100, 15);
    Label3 = place(new QLabel(QStringLiteral("0"), Panel3), "Label3", 250, 2, 68, 15);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ScrollBar1 = place(new QScrollBar(Qt::Horizontal, Panel3), "ScrollBar1", 5, 18, 313, 16);
    // An empty 0..0 range and disabled, so the bar starts with nothing to scroll through.
    ScrollBar1->setRange(0, 0);
    ScrollBar1->setEnabled(false);
    spbHelp = glyphButton(Panel3, "spbHelp", "help", "Ръководство на потребителя", 400, 8);
    spbInfo = glyphButton(Panel3, "spbInfo", "info", "Информация", 430, 8);

    Panel2 = panel(pleft, "Panel2", 2, 113, 320, 295);
    // Panel2 is the only panel with a layout; its 1 px margins let the splitter fill the frame and
    // follow its size.
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(1, 1, 1, 1);
    Splitter1 = new QSplitter(Qt::Vertical, Panel2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(6);
    // Neither pane can be dragged down to nothing; with their 50 px minimum heights, each keeps at
    // least that much.
    Splitter1->setChildrenCollapsible(false);
    panel2Layout->addWidget(Splitter1);

    DBRichEdit1 = new DBRichEdit(Splitter1);
    DBRichEdit1->setObjectName(QStringLiteral("DBRichEdit1"));
    DBRichEdit1->setDataField(QStringLiteral("word"));
    DBRichEdit1->setToolTip(QStringLiteral("Чужда дума"));
    DBRichEdit1->setReadOnly(true);
    DBRichEdit1->setMinimumHeight(50);

    // The masked translation lies over the translation, in the same place.
    auto* translationPane = new QWidget(Splitter1);
    translationPane->setMinimumHeight(50);
    auto* paneLayout = new QGridLayout(translationPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    DBRichEdit2 = new DBRichEdit(translationPane);
    DBRichEdit2->setObjectName(QStringLiteral("DBRichEdit2"));
    DBRichEdit2->setDataField(QStringLiteral("Transl"));
    DBRichEdit2->setToolTip(QStringLiteral("Значението на думата"));
    DBRichEdit2->setReadOnly(true);
    RichEdit1 = new QTextEdit(translationPane);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setToolTip(QStringLiteral("Значението на думата"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setFont(QFont(QStringLiteral("Lucida Sans Unicode")));
    RichEdit1->hide();
    // Both editors go into the same cell (0, 0), so they get identical geometry, and the hidden
    // RichEdit1 leaves DBRichEdit2 visible.
    paneLayout->addWidget(DBRichEdit2, 0, 0);
    paneLayout->addWidget(RichEdit1, 0, 0);
    // Starting heights: 71 px for the word pane and 295 − 71 − 6 = 218 px for the translation
    // pane, where 6 is the handle width, so with the handle they add up to Panel2's 295 px.
    Splitter1->setSizes({71, 295 - 71 - 6});

    RadioGroup1 = place(new RadioGroup(QStringLiteral("Упражнения"),
                                       {QStringLiteral("Запомняне"), QStringLiteral("Прав првод"),
                                        QStringLiteral("Обратен превод"), QStringLiteral("Правопис"),
                                        QStringLiteral("Диктовка"), QStringLiteral("Диктовка с превод"),
                                        QStringLiteral("Произношение")},
                                       pleft),
                        "RadioGroup1", 328, 115, 128, 192);
    // The seven exercises are numbered in list order, and item 0, the first, is selected at start.
    RadioGroup1->setItemIndex(0);

    // pbMic and Memo1 take the same square under the exercise group (Memo1 is 2 px shorter); Memo1
    // starts hidden, so the mouth view is what shows.
    pbMic = place(new MouthView(pleft), "pbMic", 328, 313, 128, 128);
    Memo1 = place(new QPlainTextEdit(pleft), "Memo1", 328, 313, 128, 126);
    Memo1->hide();

    // Answer line under Panel2, ending at y 439 inside the 443 px client area, with its own font
    // set to 15 px.
    Edit1 = place(new QLineEdit(pleft), "Edit1", 2, 414, 320, 25);
    Edit1->setToolTip(QStringLiteral("Поле за въвеждане на отговор"));
    QFont answerFont(QStringLiteral("SAFon"));
    answerFont.setPixelSize(15);
    Edit1->setFont(answerFont);
}
