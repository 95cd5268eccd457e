#include "panels/PanelObjects.h"

#include "lists/FreqListDlg.h"
#include "lists/ListDlg.h"
#include "lists/SegListDlg.h"
#include "lists/WaveDlg.h"
#include "panels/FreqDlg.h"
#include "panels/MainDlg.h"
#include "panels/ModDlg.h"
#include "panels/OutpAmpDlg.h"
#include "panels/PanelDlg.h"
#include "panels/StatDlg.h"

namespace {

// Builds the panel's dialog in the frame's central area; the dialog fits the
// frame to itself and shows itself as it is built.
template <class Dialog> void ShowDialog(CPanel& panel, QWidget* frameArea) {
    panel.dialog = new Dialog(frameArea, panel); // owned by frameArea
}

} // namespace

void CRereadPanel::Refresh() {
    if (auto* shown = qobject_cast<CPanelDlg*>(dialog.data()))
        shown->RefreshAll();
}

void CMainObj::Show(QWidget* frameArea) {
    ShowDialog<CMainDlg>(*this, frameArea);
}
void CFreqObj::Show(QWidget* frameArea) {
    ShowDialog<CFreqDlg>(*this, frameArea);
}
void CModObj::Show(QWidget* frameArea) {
    ShowDialog<CModDlg>(*this, frameArea);
}
void COutpAmpObj::Show(QWidget* frameArea) {
    ShowDialog<COutpAmpDlg>(*this, frameArea);
}
void CStatObj::Show(QWidget* frameArea) {
    ShowDialog<CStatDlg>(*this, frameArea);
}
void CListObj::Show(QWidget* frameArea) {
    ShowDialog<CListDlg>(*this, frameArea);
}
void CFreqListObj::Show(QWidget* frameArea) {
    ShowDialog<CFreqListDlg>(*this, frameArea);
}
CSegListObj::CSegListObj(AppState& app, CWaveDlg* waveform)
    : CRereadPanel(kSegmentListPanelTitle, app), waveformDialog(waveform) {}
void CSegListObj::Show(QWidget* frameArea) {
    dialog = new CSegListDlg(frameArea, *this, waveformDialog.data()); // owned by frameArea
}

void CPanelList::CreatePanels(AppState& app, CWaveDlg* waveform) {
    panels.push_back(std::make_unique<CListObj>(app));
    panels.push_back(std::make_unique<CFreqListObj>(app));
    panels.push_back(std::make_unique<CSegListObj>(app, waveform));
    panels.push_back(std::make_unique<CFreqObj>(app));
    panels.push_back(std::make_unique<COutpAmpObj>(app));
    panels.push_back(std::make_unique<CModObj>(app));
    panels.push_back(std::make_unique<CStatObj>(app));
    panels.push_back(std::make_unique<CMainObj>(app));
}

void CPanelList::Clear() {
    // currentPanel would name a deleted object otherwise.
    currentPanel = nullptr;
    panels.clear();
}

CPanel* CPanelList::FindPanel(const std::string& title) const {
    for (const auto& panel : panels)
        if (panel->title == title)
            return panel.get();
    return nullptr;
}

void CPanelList::ShowPanel(QWidget* frameArea, const std::string& title) {
    CPanel* chosen = FindPanel(title);
    if (chosen == nullptr)
        return;
    if (currentPanel != nullptr)
        currentPanel->Close();
    currentPanel = chosen;
    chosen->Show(frameArea);
}
