#include "panels/PanelObjects.h"

#include "panels/FreqDlg.h"
#include "panels/MainDlg.h"
#include "panels/ModDlg.h"
#include "panels/OutpAmpDlg.h"
#include "panels/StatDlg.h"

// Each dialog is built in the frame's central area, which owns it; it fits
// the frame to itself and shows itself as it is built.

void CMainObj::Show(QWidget* frameArea) {
    dialog = new CMainDlg(frameArea, *this);
}
void CFreqObj::Show(QWidget* frameArea) {
    dialog = new CFreqDlg(frameArea, *this);
}
void CModObj::Show(QWidget* frameArea) {
    dialog = new CModDlg(frameArea, *this);
}
void COutpAmpObj::Show(QWidget* frameArea) {
    dialog = new COutpAmpDlg(frameArea, *this);
}
void CStatObj::Show(QWidget* frameArea) {
    dialog = new CStatDlg(frameArea, *this);
}
