/*
 * Runs QLineEdit's own focus handling first, then emits Left unless a popup took the focus.
 */
#include "controls/EditField.h"

#include <QFocusEvent>

CEditField::CEditField(QWidget* parent) : QLineEdit(parent) {}

void CEditField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit Left();
}
