// What the waveform plot holds, apart from its widget: the ranges of the
// data area, the grid, and ten trace slots with their own copies of the
// values; the setters' rules; and the picture that follows from it all, as
// lines and paths that CWavePlot only has to paint.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "lists/WavePlotMath.h"

inline constexpr int kPlotTraceCount = 10;

enum class TraceVisibility { NeverSet, Visible, Hidden };

struct PlotTrace {
    PlotColor color;
    TraceVisibility visibility = TraceVisibility::NeverSet;
    std::vector<double> x;
    std::vector<double> y;
};

// A straight line of the picture, `width` pixels wide.
struct PlotLine {
    PlotPoint from;
    PlotPoint to;
    PlotColor color;
    int width = 1;
};

struct WavePlotPicture {
    PlotRect client;             // filled black
    std::vector<PlotLine> frame; // the sunken frame, in drawing order
    PlotScale scale;             // the data area
    PlotColor axisColor;
    PlotColor gridColor;
    std::optional<int> verticalAxis;   // its x pixel, from bottom to top of the area
    std::optional<int> horizontalAxis; // its y pixel, from left to right of the area
    std::vector<int> verticalGrid;     // x pixels
    std::vector<int> horizontalGrid;   // y pixels
    struct Trace {
        PlotColor color;
        PlotPath path;
    };
    std::vector<Trace> traces; // in slot order
};

class CWavePlotData {
public:
    CWavePlotData();

    // x maximum := x minimum + x span, y maximum := y minimum + y span.
    void SetAxes(double xMinimum, double xSpan, double yMinimum, double ySpan);
    // A step of 0 or less draws no grid lines along that axis.
    void SetGrid(PlotColor color, double xGridStep, double xAxisPosition, double yGridStep,
                 double yAxisPosition);
    // Traces are numbered 1 to 10; any other number leaves everything as it is.
    void ShowTrace(int trace, bool show);
    // Copies the values into the slot (none: the slot holds no values).
    // False when there was no memory for them: the slot is then left empty.
    bool SetXData(int trace, std::span<const double> values);
    // Likewise; a slot whose visibility was never set becomes hidden.
    bool SetYData(int trace, std::span<const double> values);

    // Null for a number outside 1 to 10.
    const PlotTrace* Trace(int trace) const;

    // The picture in a control whose client rectangle is `client`, with the
    // platform's button shadow and highlight colours for the frame.
    WavePlotPicture Picture(const PlotRect& client, PlotColor shadow, PlotColor highlight) const;

    double xMinimum = 0;
    double xMaximum = 1000;
    double yMinimum = 0;
    double yMaximum = 32767;
    double xGridStep = 0;
    double xAxisPosition = 0;
    double yGridStep = 0;
    double yAxisPosition = 0;
    PlotColor gridColor{255, 255, 255};

private:
    PlotTrace* Slot(int trace);
    static bool Copy(std::vector<double>& into, std::span<const double> values);

    std::array<PlotTrace, kPlotTraceCount> traces;
};

// The sunken frame along the edges of `r`: 4-pixel shadow lines on the left
// and top, 4-pixel highlight lines on the right and bottom, then 1-pixel
// black outlines and corner diagonals, in drawing order.
std::vector<PlotLine> PlotFrameLines(const PlotRect& r, PlotColor shadow, PlotColor highlight);
