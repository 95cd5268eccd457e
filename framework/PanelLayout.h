// The pieces every instrument panel builds from its table of dialog-unit
// positions: placed controls, static texts, drop-down lists, the dark cyan
// title bar and the raised light grey body box.
#pragma once

#include <QRect>
#include <QString>
#include <initializer_list>

#include "framework/PanelDlg.h"

class CColorStatic;
class QComboBox;
class QKeyEvent;
class QLabel;

// Puts `control` at its dialog-unit rectangle and returns it.
template <class Control>
Control* PlaceControl(CPanelDlg& dialog, Control* control, int x, int y, int width, int height) {
    control->setGeometry(dialog.Dlu(x, y, width, height));
    return control;
}

QLabel* PanelLabel(CPanelDlg& dialog, const char* text, Qt::Alignment alignment, int x, int y,
                   int width, int height);

// A drop-down list. A closed list is as high as its edit part; the table's
// height is that of the open list, which decides how many items it shows.
QComboBox* PanelDropDown(CPanelDlg& dialog, int x, int y, int width, int listHeight);

// The sunken dark cyan title bar with its black text.
CColorStatic* PanelTitleBar(CPanelDlg& dialog, const QString& text, int x, int y, int width,
                            int height);

// A light grey box built sunken and then given exchanged edge colours, so
// raised.
CColorStatic* PanelRaisedBox(CPanelDlg& dialog, int x, int y, int width, int height);

// Shows or hides each widget.
void SetShown(std::initializer_list<QWidget*> widgets, bool shown);

// For the panels where Enter does nothing and goes no further: true (and the
// key accepted) when the key is Enter or Return.
bool SwallowEnter(QKeyEvent* event);
