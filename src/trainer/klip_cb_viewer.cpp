/*
 * Forwards each change of the general clipboard to the onClipboardChanged callback, and shows any
 * std::exception the callback throws in the error box, so it never reaches Qt's signal delivery.
 */
#include "trainer/klip_cb_viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "trainer/message_box.h"

KlipCBViewer::KlipCBViewer(QObject* owner) : QObject(owner)
{
    // dataChanged is the general clipboard only: selecting text (the X11 selection) copies
    // nothing.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &KlipCBViewer::clipboardChanged);
}

void KlipCBViewer::ownerLoaded()
{
    // Lets the owner raise the event once after its controls exist; enabled and a missing callback
    // are still checked in clipboardChanged.
    if (triggerOnCreation)
        clipboardChanged();
}

void KlipCBViewer::clipboardChanged()
{
    if (!onClipboardChanged || !enabled)
        return;
    try {
        onClipboardChanged(*this);
    } catch (const std::exception& e) {
        // qobject_cast gives null when the parent is no widget, and the box then opens without an
        // owner.
        showErrorBox(e, qobject_cast<QWidget*>(parent()));
    }
}
