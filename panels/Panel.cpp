#include "panels/Panel.h"

#include <QWidget>

void CPanel::Refresh() {}

void CPanel::Show(QWidget* /*frame*/) {}

void CPanel::Close() {
    delete dialog;
    dialog = nullptr;
}

void CPanel::Poll() {}
