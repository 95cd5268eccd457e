// The eight panel objects the frame owns, finds and switches, and the one
// shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/Panel.h"

class CWaveDlg;

class CPanelList {
public:
    CPanelList() = default;
    CPanelList(const CPanelList&) = delete;
    CPanelList& operator=(const CPanelList&) = delete;

    // Appends the eight panel objects, built with `app`, in the order the
    // frame creates them; the Segment List panel plots in `waveform`.
    void CreatePanels(AppState& app, CWaveDlg* waveform = nullptr);
    // Deletes every panel object (a shown dialog goes with its panel).
    void Clear();

    // The first panel object whose title equals `title` exactly; null when
    // no panel has that title.
    CPanel* FindPanel(const std::string& title) const;

    // Closes the shown panel and shows the one titled `title` in the frame's
    // central area, so that choosing the shown panel again rebuilds it. An
    // unknown title leaves everything as it was.
    void ShowPanel(QWidget* frameArea, const std::string& title);

    std::vector<std::unique_ptr<CPanel>> panels;
    // The panel whose dialog is shown, or was shown last.
    CPanel* currentPanel = nullptr;
};
