#include "panels/Panel.h"

#include <QWidget>

CPanel::~CPanel() {
    CPanel::Close();
}

void CPanel::Refresh() {}

void CPanel::Show(QWidget* /*frameArea*/) {}

void CPanel::Close() {
    // Clear the field first: the dialog's destructor looks at it too.
    QWidget* shown = dialog;
    dialog = nullptr;
    delete shown;
}

void CPanel::Poll() {}
