/*
 * Keeps the panel objects in one owning vector and a bare pointer to the shown one, so switching
 * and teardown have to keep the two in step.
 */
#include "app/PanelList.h"

#include "lists/ListPanelObjects.h"
#include "panels/PanelObjects.h"

// Appends without clearing, so a second call before Clear would put another set behind the first.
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
    // Looked up before the shown panel is closed, because an unknown title must not leave the
    // central area empty.
    CPanel* chosen = FindPanel(title);
    if (chosen == nullptr)
        return;
    if (currentPanel != nullptr)
        currentPanel->Close();
    currentPanel = chosen;
    chosen->Show(frameArea);
}
