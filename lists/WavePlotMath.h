// The waveform plot's arithmetic, apart from any drawing: the data area and
// its scales, the mapping of values to pixels, the axis colour, the grid
// line positions, the clipped path of a trace, and what showing a segment
// sets up. CWavePlot paints what these compute; tests call them directly.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

struct PlotColor {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const PlotColor&) const = default;
};

// A rectangle in the exclusive convention: right = left + width, bottom =
// top + height.
struct PlotRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PlotPoint {
    int x = 0;
    int y = 0;

    bool operator==(const PlotPoint&) const = default;
};

// The data area inside the plot's frame (6 pixels in from each edge of the
// control) and the scales that map values into it: x minimum lands on
// `left`, x maximum on right - 1; y minimum on `bottom`, y maximum on top + 1
// (sy is negative, so larger values are higher).
struct PlotScale {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double xMinimum = 0;
    double yMinimum = 0;
    double sx = 0;
    double sy = 0;

    double Px(double x) const { return left + (x - xMinimum) * sx; }
    double Py(double y) const { return bottom + (y - yMinimum) * sy; }
};

PlotScale MakePlotScale(const PlotRect& client, double xMinimum, double xMaximum, double yMinimum,
                        double yMaximum);

// The pixel of a position: position + 0.49 truncated toward zero. Positions
// beyond any screen (and a position that is not a number, as a range of zero
// width gives) saturate far outside, so that they clip like any other
// position off the area.
int PlotPixel(double position);

// The axis colour derived from the grid colour: black gives dark grey
// (64, 64, 64); a colour whose largest component is at most 128 is
// brightened by half (c + c / 2); any other is halved.
PlotColor AxisColorOf(PlotColor grid);

// The pixels of the grid lines stepped from an axis at `axisPosition` by
// `step` (both in pixels, step > 0): axisPosition + step, + 2 step, ... and
// then axisPosition - step, - 2 step, ..., each position kept while it lies
// within [low, high]. No line at the axis itself. A step of a pixel or less
// gives every pixel its positions cover. Nothing for a step that is not a
// positive finite number.
std::vector<int> GridPixels(double axisPosition, double step, int low, int high);

// One point of a trace's path after the first: draw a line to it, or only
// move there (when both it and the point before it were clipped).
struct PlotStep {
    PlotPoint to;
    bool draw = true;

    bool operator==(const PlotStep&) const = default;
};

struct PlotPath {
    PlotPoint start;
    std::vector<PlotStep> steps;
};

// The path of a trace through the data area: each point's pixels, clipped to
// the area's edges; a stretch that lies entirely outside is moved along, not
// drawn. Points run up to the shorter of the two value lists. Empty for no
// points.
std::optional<PlotPath> TracePath(const PlotScale& scale, std::span<const double> x,
                                  std::span<const double> y);

// What showing a segment of points sets up: x from 1 to n, y from the lowest
// to the highest point, a y grid step of a tenth of the span in whole volts
// (integer arithmetic, so 0 below 10 volts), and the four label texts.
struct SegmentPlot {
    int count = 0;
    double lowest = 0;
    double highest = 0;
    double yGridStep = 0;
    std::string yMaximumText;
    std::string yMinimumText;
    std::string xMinimumText;
    std::string xMaximumText;
};

// Nothing for fewer than two points: the display then keeps what it showed.
// Points that are all equal get an axis around their value: from the value
// less its size (at least 1) to the value plus it, the line in the middle.
std::optional<SegmentPlot> PlanSegmentPlot(std::span<const double> points);
