#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "qt_printers.h"

// Answers every message box that opens while it lives (offscreen there is nobody to click),
// keeping their texts in order. Boxes are answered with `answer` when they have that button,
// else accepted.
class MessageCatcher : public QObject {
public:
    explicit MessageCatcher(QMessageBox::StandardButton answer = QMessageBox::Ok);

    QStringList texts;

private:
    void poll();

    QMessageBox::StandardButton answer_;
    QTimer timer_;
};
