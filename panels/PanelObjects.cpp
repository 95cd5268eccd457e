#include "panels/PanelObjects.h"

#include "app/SfpApp.h"
#include "panels/MainDlg.h"
#include "panels/PanelDlg.h"
#include "panels/PlaceholderDlg.h"

namespace {

// Builds the panel's dialog in the frame's central area, fits the frame to
// it and makes the panel the current one.
template <class Dialog> void ShowDialog(CPanel& panel, QWidget* frameArea) {
    auto* shown = new Dialog(frameArea, &panel); // owned by frameArea
    panel.dialog = shown;
    SfpApp::Instance().currentPanel = &panel;
    shown->FitFrame();
    shown->show();
}

} // namespace

void CRereadPanel::Refresh() {
    if (auto* shown = dynamic_cast<CPanelDlg*>(dialog))
        shown->RefreshAll();
}

void CMainObj::Show(QWidget* frameArea) {
    ShowDialog<CMainDlg>(*this, frameArea);
}
// The other panels show an empty dialog of their size and title until their
// controls are built.
void CFreqObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}
void CModObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}
void COutpAmpObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}
void CStatObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}
void CListObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}
void CFreqListObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}
void CSegListObj::Show(QWidget* frameArea) {
    ShowDialog<CPlaceholderDlg>(*this, frameArea);
}

void CreatePanels() {
    auto& panels = SfpApp::Instance().panels;
    panels.push_back(std::make_unique<CListObj>());
    panels.push_back(std::make_unique<CFreqListObj>());
    panels.push_back(std::make_unique<CSegListObj>());
    panels.push_back(std::make_unique<CFreqObj>());
    panels.push_back(std::make_unique<COutpAmpObj>());
    panels.push_back(std::make_unique<CModObj>());
    panels.push_back(std::make_unique<CStatObj>());
    panels.push_back(std::make_unique<CMainObj>());
}

CPanel* FindPanel(const std::string& title) {
    for (const auto& panel : SfpApp::Instance().panels)
        if (panel->title == title)
            return panel.get();
    return nullptr;
}

void ShowPanel(QWidget* frameArea, const std::string& title) {
    CPanel* chosen = FindPanel(title);
    if (chosen == nullptr)
        return;
    SfpApp& app = SfpApp::Instance();
    if (app.currentPanel != nullptr)
        app.currentPanel->Close();
    chosen->Show(frameArea);
}
