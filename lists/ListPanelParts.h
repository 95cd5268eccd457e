// The controls the list panels build from their tables of dialog-unit
// positions: static texts, push buttons, group boxes, edit fields, spin
// arrows and value buttons, each made a child of the dialog and put at its
// place. Children made later lie on top, so a box comes before its contents.
#pragma once

#include <Qt>

class CEditField;
class CPanelDlg;
class CSpinArrows;
class CValueButton;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;

class CListPanelParts {
public:
    explicit CListPanelParts(CPanelDlg& dialog) : dialog(dialog) {}

    QLabel* Label(const char* text, Qt::Alignment alignment, int x, int y, int width,
                  int height) const;
    QPushButton* Button(const char* text, int x, int y, int width, int height) const;
    QGroupBox* Group(const char* title, int x, int y, int width, int height) const;
    CEditField* Field(int x, int y, int width, int height) const;
    CSpinArrows* Spin(int x, int y, int width, int height) const;
    // A sunken value button, as every panel's.
    CValueButton* Value(int x, int y, int width, int height) const;

private:
    CPanelDlg& dialog;
};

// Enter does nothing on the list panels and goes no further: true (and the
// key accepted) when the key is Enter or Return.
bool SwallowEnter(QKeyEvent* event);
