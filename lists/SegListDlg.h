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
#include <cstdint>

#include "framework/BottomRowDlg.h"

class CColorStatic;
class CEditField;
class CSpinArrows;
class CValueButton;
class CWaveDlg;
class QGroupBox;
class QPushButton;
enum class SpinCode;

class CSegListDlg : public CBottomRowDlg {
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
    void ApplyMaxPoints();
    void ApplyCurrentPoint();
    void OnCurrentPointEdited();
    void OnMaxPointsSpin(SpinCode code);
    void OnCurrentPointSpin(SpinCode code);

    // Operator actions.
    void OnPointValue();
    void OnSendSegment();
    void OnRemoveSegment();
    void OnShowSegments();
    void OnShowWaveform();
    void OnGetFile();
    void OnSaveFile();

    CColorStatic* titleStrip = nullptr;
    CColorStatic* bodyBox = nullptr;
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
    QGroupBox* fileBox = nullptr;
    QPushButton* getFileButton = nullptr;
    QPushButton* saveFileButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void EnableNameButtons(bool enabled);
    // The point value button shows point n of the list (clamped into its
    // range); numbers outside the list show nothing new.
    void ShowPoint(int n);
    // Reads the amplitude and makes the point value's range plus and minus
    // it; a failed read is reported and keeps the range it had.
    void ReadPointRange();
    // Shows the current point and reads the point value's range: the last
    // step of every Current Point arrow and of the end of each press.
    void ShowCurrentPointAndRange();

    QPointer<CWaveDlg> waveform;
};
