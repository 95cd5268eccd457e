// The panel objects of the list panels: Sequence List, Frequency List and
// Segment List. Each object lives for the whole run; its dialog exists only
// while it is shown.
#pragma once

#include <QPointer>

#include "framework/PanelDlg.h"
#include "lists/ListPanelTitles.h"

class CWaveDlg;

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
