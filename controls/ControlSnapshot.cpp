/*
 * The constructor works out, by the kind of control, what it showed before the action, and stores
 * a closure that puts that back; Restore runs it later. Kinds not handled leave the closure empty,
 * so Restore does nothing for them. The closures hold plain pointers, and the QPointer tested in
 * Restore keeps them from running on a deleted control.
 */
#include "controls/ControlSnapshot.h"

#include <QAbstractButton>
#include <QComboBox>

#include "controls/ComboChoice.h"
#include "controls/ToggleButton.h"
#include "controls/ValueButton.h"

CControlSnapshot::CControlSnapshot(QWidget* w, const QObject* cause) : control(w) {
    const bool clicked = cause != nullptr && cause == w;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        int index = combo->currentIndex();
        // If the operator moved from item 1 to item 3, currentIndex is already 3, and the helper's
        // shownBeforeChoice supplies the 1.
        if (auto* choice = qobject_cast<const CComboChoice*>(cause);
            choice && choice->parent() == w)
            index = choice->shownBeforeChoice;
        restore = [combo, index] { ShowComboIndex(combo, index); };
    } else if (auto* button = qobject_cast<CValueButton*>(w)) {
        restore = [button, minimum = button->realMinimum, maximum = button->realMaximum,
                   intMinimum = button->intMinimum, intMaximum = button->intMaximum,
                   caption = button->Text(), exact = button->exactValue,
                   exactCaption = button->exactCaption] {
            button->SetRealRange(minimum, maximum);
            button->SetIntRange(intMinimum, intMaximum);
            button->SetText(caption);
            button->exactValue = exact;
            button->exactCaption = exactCaption;
        };
    } else if (auto* toggle = qobject_cast<CToggleButton*>(w)) {
        // States are 0 and 1, so 1 - state is the one before the click.
        const int state = clicked ? 1 - toggle->GetState() : toggle->GetState();
        restore = [toggle, state] { toggle->SetState(state); };
    } else if (auto* box = qobject_cast<QAbstractButton*>(w); box && box->isCheckable()) {
        const bool checked = clicked ? !box->isChecked() : box->isChecked();
        // setChecked emits toggled but not clicked, so a handler on clicked does not run again.
        restore = [box, checked] { box->setChecked(checked); };
    }
}

void CControlSnapshot::Restore() const {
    if (control && restore)
        restore();
}
