#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

namespace platform {

class SpSharedRecoContext;

// Edits the user lexicon: lists the user's words with their pronunciations, adds a word with a
// pronunciation (suggested from the recognizer's own when asked), removes the selected word.
// Every change is saved and applied at once; failures are shown in the dialog.
class AddRemoveWordDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddRemoveWordDialog(SpSharedRecoContext& context, QWidget* parent = nullptr);

    QLineEdit* word() const { return word_; }
    QLineEdit* phones() const { return phones_; }
    QListWidget* words() const { return list_; }
    QLabel* error() const { return error_; }

    // The button handlers.
    void suggest();
    void addWord();
    void removeWord();

private:
    void refill();
    void apply();

    SpSharedRecoContext& context_;
    QLineEdit* word_;
    QLineEdit* phones_;
    QListWidget* list_;
    QLabel* error_;
};

} // namespace platform
