// The eight panel objects, and how the frame finds and switches them. Each
// object lives for the whole run; its dialog exists only while it is shown.
#pragma once

#include <string>

#include "panels/Panel.h"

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
    CMainObj() : CRereadPanel(kMainPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

class CFreqObj final : public CRereadPanel {
public:
    CFreqObj() : CRereadPanel(kFrequencyPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

class CModObj final : public CRereadPanel {
public:
    CModObj() : CRereadPanel(kModulationPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

class COutpAmpObj final : public CRereadPanel {
public:
    COutpAmpObj() : CRereadPanel(kCompanionPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

// The Status panel reads only when it is shown; Sync leaves it alone.
class CStatObj final : public CPanel {
public:
    CStatObj() : CPanel(kStatusPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

class CListObj final : public CRereadPanel {
public:
    CListObj() : CRereadPanel(kSequenceListPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

class CFreqListObj final : public CRereadPanel {
public:
    CFreqListObj() : CRereadPanel(kFrequencyListPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

class CSegListObj final : public CRereadPanel {
public:
    CSegListObj() : CRereadPanel(kSegmentListPanelTitle) {}
    void Show(QWidget* frameArea) override;
};

// Appends the eight panel objects to the application's list in the order
// the frame creates them.
void CreatePanels();

// The first panel object whose title equals `title` exactly; null when no
// panel has that title.
CPanel* FindPanel(const std::string& title);

// Closes the shown panel and shows the one titled `title` in the frame's
// central area, so that choosing the shown panel again rebuilds it. An
// unknown title leaves everything as it was.
void ShowPanel(QWidget* frameArea, const std::string& title);
