// The Segment List panel: edits one arbitrary-waveform segment, a named
// list of voltage points kept in the settings record, point by point; sends
// it to the instrument, removes a segment there, lists the segments the
// instrument holds, plots the list in the waveform window and keeps it in
// point files.
//
// Editing the name, the length or the points never talks to the
// instrument; only "Send Segment", "Remove Segment", "Show  Segments", the
// point value's amplitude read and the bottom row do.
#pragma once

#include <QPointer>

#include "lists/ListPanelDlg.h"

class CWaveDlg;

class CSegListDlg : public CListPanelDlg {
    Q_OBJECT
public:
    // `waveform` is the frame's waveform window, which "Show Waveform"
    // loads and shows; without one that button does nothing.
    CSegListDlg(QWidget* frameArea, CPanel& owner, CWaveDlg* waveform);
    // A field that has the focus when the panel closes is left, as when the
    // focus goes elsewhere; then no control reaches the panel any more.
    ~CSegListDlg() override;

    // The output state, then the Seg Name field from the settings record.
    void RefreshAll() override;
    void ShowSegName();

    // The field rules.
    void OnSegNameChanged();
    void OnSegNameLeft();
    // Every code, the end of a press too, shows the point and reads the
    // point value's range again.
    void OnCurrentSpin(SpinCode code) override;

    // Operator actions.
    void OnPointValue();
    void OnSendSegment();
    void OnRemoveSegment();
    void OnShowSegments();
    void OnShowWaveform();

    QGroupBox* segmentListBox = nullptr;
    CEditField* segName = nullptr;
    QPushButton* showSegmentsButton = nullptr;
    QPushButton* removeSegmentButton = nullptr;
    QPushButton* sendSegmentButton = nullptr;
    QGroupBox* segmentEditBox = nullptr;
    CEditField* maxPoints = nullptr;
    CSpinArrows* maxPointsSpin = nullptr;
    QPushButton* showWaveformButton = nullptr;
    CEditField* currentPoint = nullptr;
    CSpinArrows* currentPointSpin = nullptr;
    CValueButton* pointValue = nullptr;

protected:
    ListPosition& List() override;
    // The point value button shows point n of the list (clamped into its
    // range); numbers outside the list show nothing new.
    void ShowEntry(int n) override;
    FileRead ReadFile(const std::string& path) override;
    ListFileWriteResult WriteFile(const std::string& path) override;

private:
    void PlaceControls();
    void ConnectActions();
    void EnableNameButtons(bool enabled);
    // Reads the amplitude and makes the point value's range plus and minus
    // it; a failed read is reported and keeps the range it had.
    void ReadPointRange();

    QPointer<CWaveDlg> waveform;
};
