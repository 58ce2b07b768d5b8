#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The program's two kinds of message box, both with an OK button and the title "Vokabo": its
// own messages, and the error box for an exception that no handler caught.

// Shows `text` and returns when the user has closed the box.
void showMessage(const QString& text, QWidget* parent = nullptr);

// Shows the text of an exception (what() as UTF-8) in the error box.
void showErrorBox(const QString& text, QWidget* parent = nullptr);
void showErrorBox(const std::exception& error, QWidget* parent = nullptr);

// Runs an event handler; an exception it lets out ends the handler and is shown in the error
// box, and the program goes on. Slots use this, because exceptions must not cross Qt's
// signal delivery.
template <class Handler>
void runGuarded(Handler&& handler, QWidget* parent = nullptr)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        showErrorBox(e, parent);
    }
}
