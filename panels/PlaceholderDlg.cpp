/*
 * Covers the dialog, already sized by the base constructor, with one centred plain-text label of
 * the panel's title.
 */
#include "panels/PlaceholderDlg.h"

#include <QLabel>

#include "panels/Panel.h"

CPlaceholderDlg::CPlaceholderDlg(QWidget* frameArea, CPanel& ownerPanel)
    : CPanelDlg(frameArea, ownerPanel) {
    auto* label = new QLabel(QString::fromStdString(ownerPanel.title), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(rect());
    show();
}
