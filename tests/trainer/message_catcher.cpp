/*
 * Polls every 5 ms for a visible modal message box, records its text and presses the chosen
 * button, or accepts the box when it lacks that button.
 */
#include "message_catcher.h"

#include <QAbstractButton>
#include <QApplication>

MessageCatcher::MessageCatcher(QMessageBox::StandardButton answer) : answer_(answer)
{
    connect(&timer_, &QTimer::timeout, this, &MessageCatcher::poll);
    timer_.start(5);
}

void MessageCatcher::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    texts.append(box->text());
    if (QAbstractButton* b = box->button(answer_))
        b->click();
    else
        box->accept();
}
