// The panel objects of the instrument panels: Main, Frequency, Modulation,
// kvx7721 and Status. Each object lives for the whole run; its dialog exists
// only while it is shown.
#pragma once

#include "framework/PanelDlg.h"

inline constexpr const char* kMainPanelTitle = "Main Panel";
inline constexpr const char* kFrequencyPanelTitle = "Frequency Panel";
inline constexpr const char* kModulationPanelTitle = "Modulation Panel";
inline constexpr const char* kCompanionPanelTitle = "KVX7721 Control Panel";
inline constexpr const char* kStatusPanelTitle = "Status Panel";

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
