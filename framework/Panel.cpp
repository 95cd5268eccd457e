/*
 * Gives panels empty defaults, except that closing deletes any dialog still up.
 */
#include "framework/Panel.h"

CPanel::~CPanel() {
    CPanel::Close();
}

void CPanel::Refresh() {}

void CPanel::Show(QWidget* /*frameArea*/) {}

void CPanel::Close() {
    delete dialog.data();
}

void CPanel::Poll() {}
