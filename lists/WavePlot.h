// The waveform window's plot: an owner-drawn button that paints the picture
// its CWavePlotData computes (black area, sunken frame, axes, grid and up to
// ten traces). Clicking it changes nothing; every setter repaints it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <span>

#include "lists/WavePlotData.h"

class CWavePlot final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CWavePlot(QWidget* parent = nullptr);

    void SetAxes(double xMinimum, double xSpan, double yMinimum, double ySpan);
    void SetGrid(const QColor& color, double xGridStep, double xAxisPosition, double yGridStep,
                 double yAxisPosition);
    void ShowTrace(int trace, bool show);
    // False when there was no memory for the values (see CWavePlotData).
    bool SetXData(int trace, std::span<const double> values);
    bool SetYData(int trace, std::span<const double> values);

    const CWavePlotData& Data() const { return data; }
    // The picture at the control's present size.
    WavePlotPicture Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CWavePlotData data;
};
