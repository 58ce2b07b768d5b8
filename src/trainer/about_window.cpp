/*
 * Builds the About dialog by hand with fixed geometry: a fixed-size, light-blue window, a sunken
 * sky-blue panel holding the program icon and three labels, and an OK button that only hides the
 * dialog. Each widget carries an object name. The dialog is modeless and is moved to the centre of
 * the primary screen once, in the constructor.
 */
#include "trainer/about_window.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>

#include "trainer/widgets/glyphs.h"

namespace {

// The colours of the window definition: the window in the colour of an inactive caption's
// gradient, the panel sky blue.
constexpr QColor kWindowColour(215, 228, 242);
// Both colours are set through palettes with autoFillBackground on, since Qt paints a palette's
// Window colour only when that flag is set.
constexpr QColor kPanelColour(166, 202, 240);

// The label is moved, then sized to its text; a caller that later changes wrapping or width must
// call adjustSize again, as the Comments label does.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // The fixed-size hint together with setFixedSize keeps the window from being resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFixedSize(298, 213);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setAutoFillBackground(true);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, kWindowColour);
    setPalette(windowPalette);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    // The panel is placed in dialog coordinates; the icon and labels below are placed in panel
    // coordinates.
    panel->setGeometry(9, 8, 281, 161);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, kPanelColour);
    panel->setPalette(panelPalette);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setGeometry(8, 8, 65, 57);
    icon->setScaledContents(true);
    // A file that cannot be loaded gives a null pixmap, so the icon stays empty without an error.
    icon->setPixmap(QPixmap(programDir() + QStringLiteral("/icons/vokabo.png")));

    addLabel(panel, "ProductName", QStringLiteral("Име на продукта: Vokabo"), {88, 16});
    addLabel(panel, "Version", QStringLiteral("Version: 1.0"), {88, 35});
    QLabel* comments =
        addLabel(panel, "Comments", QStringLiteral("Коментари: Програма за изучаване на чужди езици"), {8, 99});
    // Word wrap with a fixed width of 264 keeps the long comment within the panel's 281-pixel
    // width; adjustSize then takes the wrapped height.
    comments->setWordWrap(true);
    comments->setFixedWidth(264);
    comments->adjustSize();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(111, 180, 75, 25);
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutWindow::OKButtonClick);

    // Centred on the screen, as the window definition places it.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AboutWindow::OKButtonClick()
{
    // The dialog is only hidden, not destroyed, so the next show finds it as built.
    hide();
}
