// What one control shows, taken so that it can be put back: the item of a
// combo box, the caption, ranges and exact value of a value button, the state
// of a toggle, the check of a check box. A panel puts a control back when an
// action changed it and the instrument could not be asked what it now holds.
// Other kinds of control are left as they are.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class CControlSnapshot {
public:
    // `cause` is the sender of the signal that started the action, if any: a
    // click on a toggle or check box, or a combo box's choice, has already
    // changed the control, and what it showed before is the other state, or
    // the item shown before the choice.
    explicit CControlSnapshot(QWidget* control, const QObject* cause = nullptr);

    // Shows again what the control showed when the snapshot was taken; does
    // nothing once the control is gone.
    void Restore() const;

private:
    QPointer<QWidget> control;
    std::function<void()> restore;
};
