/*
 * Tests KlipCBViewer. It calls onClipboardChanged with itself for each clipboard change while
 * enabled is true. ownerLoaded raises the event once more, but only while enabled and
 * triggerOnCreation are both set. An exception from the handler shows up as an error message.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <stdexcept>

#include "message_catcher.h"
#include "trainer/klip_cb_viewer.h"

TEST(KlipCBViewer, RaisesItsEventForEveryClipboardChangeWhileEnabled)
{
    KlipCBViewer viewer;
    QStringList seen;
    viewer.onClipboardChanged = [&](KlipCBViewer& sender) {
        EXPECT_EQ(&sender, &viewer);
        seen << QGuiApplication::clipboard()->text();
    };
    viewer.ownerLoaded();   // once, as the owner finishes its controls
    QGuiApplication::clipboard()->setText("first");
    viewer.enabled = false;
    QGuiApplication::clipboard()->setText("not seen");
    viewer.ownerLoaded();
    viewer.enabled = true;
    QGuiApplication::clipboard()->setText("second");
    // seen[0] comes from the first ownerLoaded and is whatever text the clipboard held then. The
    // ownerLoaded call while disabled added nothing.
    EXPECT_EQ(seen.mid(1), (QStringList{"first", "second"}));
    EXPECT_EQ(seen.size(), 3);

    viewer.triggerOnCreation = false;
    viewer.ownerLoaded();
    EXPECT_EQ(seen.size(), 3);
}

TEST(KlipCBViewer, AnErrorOfTheHandlerGoesToTheErrorBox)
{
    MessageCatcher messages;
    KlipCBViewer viewer;
    viewer.onClipboardChanged = [](KlipCBViewer&) { throw std::runtime_error("look-up failed"); };
    QGuiApplication::clipboard()->setText("x");
    // The viewer is enabled by default, so the change alone calls the handler, and its exception
    // text becomes the one message.
    EXPECT_EQ(messages.texts, QStringList{"look-up failed"});
}
