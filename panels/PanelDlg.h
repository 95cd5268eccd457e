// Base of every panel's child dialog: a borderless child of the frame's
// central area, 180 x 180 dialog units, that fits the frame to itself when it
// is built. Its controls are Qt children and go with it; the dialog itself
// belongs to its Qt parent.
#pragma once

#include <QWidget>

#include "controls/DialogUnits.h"

class CPanel;
struct AppState;

class CPanelDlg : public QWidget {
    Q_OBJECT
public:
    CPanelDlg(QWidget* frameArea, CPanel& owner, int widthDlu = 180, int heightDlu = 180);

    // Resizes the top-level frame so that its client area holds this dialog
    // exactly; the frame's top-left corner stays where it was.
    void FitFrame();

    // The full re-read that the panel's Refresh runs.
    virtual void RefreshAll() {}

    // The application state, through the owning panel.
    AppState& App() const;

    // Pixel rectangle of a position given in dialog units.
    QRect Dlu(int x, int y, int width, int height) const { return dlu.Rect(x, y, width, height); }

    CPanel& owner;
    DialogUnits dlu;
};
