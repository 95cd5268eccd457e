/*
 * Turns dialog-unit positions into pixel geometry through the dialog's own Dlu and hands each new
 * control back to the panel; two further helpers act on existing widgets and key events.
 */
#include "framework/PanelLayout.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "controls/ColorStatic.h"
#include "controls/PanelColor.h"
#include "controls/StaticText.h"

QLabel* PanelLabel(CPanelDlg& dialog, const char* text, Qt::Alignment alignment, int x, int y,
                   int width, int height) {
    return CreateStaticText(&dialog, QString::fromLatin1(text), alignment,
                            dialog.Dlu(x, y, width, height));
}

QComboBox* PanelDropDown(CPanelDlg& dialog, int x, int y, int width, int listHeight) {
    auto* combo = new QComboBox(&dialog);
    const QRect r = dialog.Dlu(x, y, width, listHeight);
    // At least 1, because the list height is divided by it below.
    const int lineHeight = std::max(1, combo->sizeHint().height());
    combo->setGeometry(r.x(), r.y(), r.width(), lineHeight);
    // The open list's height becomes a number of rows, the remainder dropped: 100 pixels over a
    // 24-pixel line shows 4 items, and a list lower than one line still shows 1.
    combo->setMaxVisibleItems(std::max(1, r.height() / lineHeight));
    return combo;
}

CColorStatic* PanelTitleBar(CPanelDlg& dialog, const QString& text, int x, int y, int width,
                            int height) {
    CColorStatic* bar = CColorStatic::CreateSunken(GetPanelColor(8), GetPanelColor(1), &dialog);
    bar->SetText(text);
    return PlaceControl(dialog, bar, x, y, width, height);
}

CColorStatic* PanelRaisedBox(CPanelDlg& dialog, int x, int y, int width, int height) {
    return PlaceControl(dialog, CColorStatic::CreateRaised(GetPanelColor(6), &dialog), x, y, width,
                        height);
}

void SetShown(std::initializer_list<QWidget*> widgets, bool shown) {
    for (QWidget* w : widgets)
        w->setVisible(shown);
}

bool SwallowEnter(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // An accepted key is not passed on to the parent widget; any other key leaves here untouched,
    // for the caller to handle.
    event->accept();
    return true;
}
