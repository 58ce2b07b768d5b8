#pragma once

class DBNavigator;
class DBRichEdit;
class MouthView;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QSlider;
class QSpinBox;
class QSplitter;
class QTextEdit;
class QToolButton;
class QWidget;
class RadioGroup;

// The controls of the main practice window, built at their places with their hints and
// captions, each named after its role (objectName). The window owns them through Qt parents;
// this struct only points at them.
struct VokaboWindowControls {
    QFrame* pleft = nullptr;

    QFrame* Panel1 = nullptr;
    QToolButton* sbtnNewTable = nullptr;
    QToolButton* sbtnOpenTable = nullptr;
    DBNavigator* DBNavigator1 = nullptr;
    QFrame* pChecks = nullptr;

    QFrame* pControl = nullptr;
    QToolButton* sbtnSpeech = nullptr;
    QToolButton* sbtnAlwaysSpeech = nullptr;   // toggle
    QToolButton* Button14 = nullptr;           // reveal
    QToolButton* Button13 = nullptr;           // timer toggle
    QSpinBox* SpinEdit1 = nullptr;
    QComboBox* cbVoices = nullptr;
    QSlider* TBSpeed = nullptr;
    QToolButton* sbDictionary = nullptr;
    QToolButton* sbSaveToDict = nullptr;
    QToolButton* sbtnOptions = nullptr;
    QToolButton* sbAnalizator = nullptr;

    QFrame* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QToolButton* spbHelp = nullptr;
    QToolButton* spbInfo = nullptr;

    QFrame* Panel2 = nullptr;
    QSplitter* Splitter1 = nullptr;
    DBRichEdit* DBRichEdit1 = nullptr;
    DBRichEdit* DBRichEdit2 = nullptr;
    QTextEdit* RichEdit1 = nullptr;

    RadioGroup* RadioGroup1 = nullptr;
    MouthView* pbMic = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;

    // Creates every control inside `window` (client area 471 × 443).
    void build(QWidget& window);
};
