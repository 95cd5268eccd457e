#include "lists/ListPanelObjects.h"

#include "lists/FreqListDlg.h"
#include "lists/ListDlg.h"
#include "lists/SegListDlg.h"
#include "lists/WaveDlg.h"

// Each dialog is built in the frame's central area, which owns it; it fits
// the frame to itself and shows itself as it is built.

void CListObj::Show(QWidget* frameArea) {
    dialog = new CListDlg(frameArea, *this);
}
void CFreqListObj::Show(QWidget* frameArea) {
    dialog = new CFreqListDlg(frameArea, *this);
}
CSegListObj::CSegListObj(AppState& app, CWaveDlg* waveform)
    : CRereadPanel(kSegmentListPanelTitle, app), waveformDialog(waveform) {}
void CSegListObj::Show(QWidget* frameArea) {
    dialog = new CSegListDlg(frameArea, *this, waveformDialog.data());
}
