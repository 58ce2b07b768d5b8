#pragma once

#include <QObject>
#include <functional>

// Watches the system clipboard for its owner and turns every change of its contents into the
// event `onClipboardChanged`, copies made inside this program included. It watches from its
// creation to its destruction; while `enabled` is false the event is not raised.
//
// The event is a plain callback rather than a Qt signal so that the viewer can catch what the
// handler throws: such an error is shown in the error box and goes no further.
class KlipCBViewer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(KlipCBViewer& sender)>;

    explicit KlipCBViewer(QObject* owner = nullptr);

    bool enabled = true;
    // Raise the event once when the owning window has built its controls (see ownerLoaded).
    bool triggerOnCreation = true;
    Handler onClipboardChanged;

    // Called by the owning window when its controls exist; raises the event once when
    // triggerOnCreation is set.
    void ownerLoaded();

    // Raises the event now, as a change of the clipboard does.
    void clipboardChanged();
};
