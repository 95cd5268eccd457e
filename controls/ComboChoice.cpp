#include "controls/ComboChoice.h"

#include <QEvent>

CComboChoice::CComboChoice(QComboBox* box) : QObject(box), shown(box->currentIndex()), combo(box) {
    // Strong focus: a wheel turn gives no focus (WheelFocus would, and the
    // same turn would then change the item).
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->installEventFilter(this);
    connect(combo, &QComboBox::activated, this, &CComboChoice::OnActivated);
}

CComboChoice* CComboChoice::Of(QComboBox* combo) {
    if (auto* existing = combo->findChild<CComboChoice*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new CComboChoice(combo); // owned by the combo box
}

bool CComboChoice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == combo && event->type() == QEvent::Wheel && !combo->hasFocus()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CComboChoice::OnActivated(int index) {
    if (index == shown)
        return;
    shownBeforeChoice = shown;
    shown = index;
    emit chosen(index);
}

void ShowComboIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    CComboChoice::Of(combo)->shown = combo->currentIndex();
}
