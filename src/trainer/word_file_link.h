#pragma once

#include <QString>

namespace engine {
class Table;
}

// The main window's word file as the dictionary window reaches it, to exchange words with it.
// The main window implements it.
class WordFileLink {
public:
    virtual ~WordFileLink() = default;

    // The word table ("Table1"), open while a word file is open.
    virtual engine::Table& wordTable() = 0;
    // The selected exercise, 0 ("Запомняне") … 6.
    virtual int exercise() const = 0;
    // The current word as the word view ("DBRichEdit1") shows it: its plain text.
    virtual QString shownWord() const = 0;
    // Releases the toggle "Винаги изговаряй" ("sbtnAlwaysSpeech").
    virtual void releaseAlwaysSpeak() = 0;
};
