// The waveform window: the segment list drawn as a curve, point number
// across and voltage up, with the highest and lowest point values and the
// first and last point numbers beside the plot; the plot follows the
// window's size. It is created hidden and
// kept for the whole run; "OK" and the close box only hide it. Nothing but
// ShowSegment changes what it shows.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

#include "settings/InstrumentSettings.h"
#include "controls/DialogUnits.h"

class CWavePlot;
class QLabel;
class QPushButton;

class CWaveDlg final : public QDialog {
    Q_OBJECT
public:
    // `owner` is the main window: the window stays above it, is placed at
    // its client area's top-left corner when first shown, and is deleted
    // with it. Never modal.
    explicit CWaveDlg(QWidget* owner = nullptr);

    // Loads points 1 to segmentList.length of segmentList.values into the plot (x
    // from 1 to n, y from the lowest to the highest point, green grid lines
    // at every point number and every whole tenth of the span in volts) and
    // the labels. A list without points, or whose points are all equal,
    // leaves the window as it was. The caller shows the window. False when
    // there was no memory for the plot's copy of the points, which the
    // caller reports.
    bool ShowSegment(const InstrumentSettings& settings);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Label {
        QLabel* label = nullptr;
        QRect place;
        Qt::Alignment alignment;
    };
    Label AddLabel(const char* name, Qt::Alignment alignment, int x, int y, int width, int height);
    void TransferLabels();
    static void Fit(const Label& label, const QString& text);

    DialogUnits dlu;
    CWavePlot* plot = nullptr;
    QPushButton* ok = nullptr;
    // The label texts, empty until the first ShowSegment.
    QString yMaximumText;
    QString yMinimumText;
    QString xMinimumText;
    QString xMaximumText;
    Label yMaximum;
    Label yMinimum;
    Label xMinimum;
    Label xMaximum;
    bool placed = false;
};
