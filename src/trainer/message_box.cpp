/*
 * Builds both kinds of message box through one modal helper, so they share the title and the
 * single OK button and differ only in their icon.
 */
#include "trainer/message_box.h"

#include <QMessageBox>

namespace {

void showBox(QMessageBox::Icon icon, const QString& text, QWidget* parent)
{
    QMessageBox box(icon, QStringLiteral("Vokabo"), text, QMessageBox::Ok, parent);
    // exec blocks in a local event loop until the user closes the box.
    box.exec();
}

} // namespace

void showMessage(const QString& text, QWidget* parent)
{
    showBox(QMessageBox::NoIcon, text, parent);
}

void showErrorBox(const QString& text, QWidget* parent)
{
    showBox(QMessageBox::Critical, text, parent);
}

void showErrorBox(const std::exception& error, QWidget* parent)
{
    showErrorBox(QString::fromUtf8(error.what()), parent);
}
