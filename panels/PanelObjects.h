// The eight panel objects, and the list through which the frame owns, finds
// and switches them. Each object lives for the whole run; its dialog exists
// only while it is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panels/Panel.h"

class CWaveDlg;

inline constexpr const char* kMainPanelTitle = "Main Panel";
inline constexpr const char* kFrequencyPanelTitle = "Frequency Panel";
inline constexpr const char* kModulationPanelTitle = "Modulation Panel";
inline constexpr const char* kCompanionPanelTitle = "KVX7721 Control Panel";
inline constexpr const char* kStatusPanelTitle = "Status Panel";
inline constexpr const char* kSequenceListPanelTitle = "Sequence  List Panel";
inline constexpr const char* kFrequencyListPanelTitle = "Frequency List  Panel";
inline constexpr const char* kSegmentListPanelTitle = "Segment List Panel";

// A panel whose Refresh runs its dialog's full re-read.
class CRereadPanel : public CPanel {
public:
    using CPanel::CPanel;
    void Refresh() override;
};

class CMainObj final : public CRereadPanel {
public:
    explicit CMainObj(AppState& app) : CRereadPanel(kMainPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

class CFreqObj final : public CRereadPanel {
public:
    explicit CFreqObj(AppState& app) : CRereadPanel(kFrequencyPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

class CModObj final : public CRereadPanel {
public:
    explicit CModObj(AppState& app) : CRereadPanel(kModulationPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

class COutpAmpObj final : public CRereadPanel {
public:
    explicit COutpAmpObj(AppState& app) : CRereadPanel(kCompanionPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

// The Status panel reads only when it is shown; Sync leaves it alone.
class CStatObj final : public CPanel {
public:
    explicit CStatObj(AppState& app) : CPanel(kStatusPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

class CListObj final : public CRereadPanel {
public:
    explicit CListObj(AppState& app) : CRereadPanel(kSequenceListPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

class CFreqListObj final : public CRereadPanel {
public:
    explicit CFreqListObj(AppState& app) : CRereadPanel(kFrequencyListPanelTitle, app) {}
    void Show(QWidget* frameArea) override;
};

// Its dialog plots the list in the frame's waveform window, when it has one.
class CSegListObj final : public CRereadPanel {
public:
    explicit CSegListObj(AppState& app, CWaveDlg* waveform = nullptr);
    void Show(QWidget* frameArea) override;
    QPointer<CWaveDlg> waveformDialog;
};

// The panel objects the frame owns, and the one shown.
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
