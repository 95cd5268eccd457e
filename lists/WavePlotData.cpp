/*
 * Keeps the plot's ranges, grid and trace values and turns them into lines and paths in pixels.
 * The setters only store; Picture derives everything from the stored state at each call and
 * changes none of it, so the setters can be called in any order before it. A trace reaches the
 * picture once it has been made visible and has both x and y values.
 */
#include "lists/WavePlotData.h"

#include <new>

namespace {

constexpr PlotColor kBlack{0, 0, 0};
constexpr PlotColor kWhite{255, 255, 255};

} // namespace

CWavePlotData::CWavePlotData() {
    traces[0].color = {255, 255, 0}; // yellow
    traces[1].color = {0, 255, 255}; // cyan
    traces[2].color = kBlack;
    traces[3].color = {0, 255, 0}; // green
    for (size_t i = 4; i < traces.size(); ++i)
        traces[i].color = kWhite;
}

// Maps trace numbers from 1 to array indexes from 0, so trace 1 is traces[0]. The setters take
// null as a request to ignore, which keeps a bad number from indexing outside the array.
PlotTrace* CWavePlotData::Slot(int trace) {
    if (trace < 1 || trace > kPlotTraceCount)
        return nullptr;
    return &traces[static_cast<size_t>(trace - 1)];
}

const PlotTrace* CWavePlotData::Trace(int trace) const {
    if (trace < 1 || trace > kPlotTraceCount)
        return nullptr;
    return &traces[static_cast<size_t>(trace - 1)];
}

void CWavePlotData::SetAxes(double xMin, double xSpan, double yMin, double ySpan) {
    xMinimum = xMin;
    xMaximum = xMin + xSpan;
    yMinimum = yMin;
    yMaximum = yMin + ySpan;
}

void CWavePlotData::SetGrid(PlotColor color, double xStep, double xAxis, double yStep,
                            double yAxis) {
    gridColor = color;
    xGridStep = xStep;
    xAxisPosition = xAxis;
    yGridStep = yStep;
    yAxisPosition = yAxis;
}

void CWavePlotData::ShowTrace(int trace, bool show) {
    if (PlotTrace* slot = Slot(trace))
        slot->visibility = show ? TraceVisibility::Visible : TraceVisibility::Hidden;
}

bool CWavePlotData::Copy(std::vector<double>& into, std::span<const double> values) {
    // The slot's array is reused while the count stays the same.
    try {
        into.assign(values.begin(), values.end());
        return true;
    } catch (const std::bad_alloc&) {
        // Replaces the vector rather than keeping what it held, so that old values are not drawn
        // against new axes.
        into = std::vector<double>();
        return false;
    }
}

bool CWavePlotData::SetXData(int trace, std::span<const double> values) {
    PlotTrace* slot = Slot(trace);
    // An unknown trace number counts as success; false is kept for lack of memory.
    return !slot || Copy(slot->x, values);
}

bool CWavePlotData::SetYData(int trace, std::span<const double> values) {
    PlotTrace* slot = Slot(trace);
    if (!slot)
        return true;
    // A trace already made visible stays so, which lets ShowTrace come before the values as well
    // as after them.
    if (slot->visibility == TraceVisibility::NeverSet)
        slot->visibility = TraceVisibility::Hidden;
    return Copy(slot->y, values);
}

std::vector<PlotLine> PlotFrameLines(const PlotRect& r, PlotColor shadow, PlotColor highlight) {
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    std::vector<PlotLine> lines = {
        {{l + 2, b}, {l + 2, t}, shadow, 4},
        {{l, t + 2}, {rt, t + 2}, shadow, 4},
        {{rt - 2, t + 5}, {rt - 2, b}, highlight, 4},
        {{rt, b - 2}, {l + 5, b - 2}, highlight, 4},
    };
    // Joins consecutive points, so n points give n - 1 lines. The pointer to the previous point
    // stays valid because the list outlives the call.
    auto polyline = [&](std::initializer_list<PlotPoint> points) {
        const PlotPoint* previous = nullptr;
        for (const PlotPoint& p : points) {
            if (previous)
                lines.push_back({*previous, p, kBlack, 1});
            previous = &p;
        }
    };
    // Right and bottom are exclusive, so the outline runs at rt - 1 and b - 1, the last pixels
    // inside: x = 199 for a control 200 wide.
    polyline({{l, b}, {l, t}, {rt - 1, t}, {rt - 1, b - 1}, {l, b - 1}});
    polyline({{l, b - 1}, {l + 4, b - 4}});
    polyline({{l, t}, {l + 4, t + 4}});
    polyline({{rt, t}, {rt - 4, t + 4}});
    polyline({{rt, b}, {rt - 4, b - 4}});
    polyline({{l + 4, b - 4}, {l + 4, t + 4}, {rt - 4, t + 4}, {rt - 4, b - 4}, {l + 4, b - 4}});
    return lines;
}

WavePlotPicture CWavePlotData::Picture(const PlotRect& client, PlotColor shadow,
                                       PlotColor highlight) const {
    WavePlotPicture picture;
    picture.client = client;
    picture.frame = PlotFrameLines(client, shadow, highlight);
    const PlotScale s = MakePlotScale(client, xMinimum, xMaximum, yMinimum, yMaximum);
    picture.scale = s;
    picture.gridColor = gridColor;
    picture.axisColor = AxisColorOf(gridColor);

    // MakePlotScale divides by the width of each range, so a range of zero width gives no usable
    // scale. Axis and grid positions are therefore computed only for a range that runs upwards.
    const bool xRange = xMinimum < xMaximum;
    const bool yRange = yMinimum < yMaximum;
    if (xRange) {
        const int x = PlotPixel(s.Px(xAxisPosition));
        if (s.left <= x && x <= s.right)
            picture.verticalAxis = x;
    }
    if (yRange) {
        const int y = PlotPixel(s.Py(yAxisPosition));
        if (s.top <= y && y <= s.bottom)
            picture.horizontalAxis = y;
    }
    // The step is converted from values to pixels. With a client from 0 to 200 and x from 1 to 12,
    // sx is 187 / 11 = 17; an axis at 1 lies on pixel 6, and a step of 1 puts grid lines at 23, 40
    // and so on up to 193.
    if (xRange && xGridStep > 0)
        picture.verticalGrid = GridPixels(s.Px(xAxisPosition), s.sx * xGridStep, s.left, s.right);
    // sy is negative and GridPixels returns nothing for a negative step, hence the changed sign:
    // an sy of -2 and a step of 10 pass 20 pixels.
    if (yRange && yGridStep > 0) {
        // Pixel rows grow downwards: the lines above the axis come second.
        picture.horizontalGrid =
            GridPixels(s.Py(yAxisPosition), -s.sy * yGridStep, s.top, s.bottom);
    }
    for (const PlotTrace& trace : traces) {
        if (trace.visibility != TraceVisibility::Visible || trace.y.empty())
            continue;
        // TracePath gives nothing when the slot has y values but no x values, and the trace is
        // then left out. Later slots are painted over earlier ones.
        if (auto path = TracePath(s, trace.x, trace.y))
            picture.traces.push_back({trace.color, std::move(*path)});
    }
    return picture;
}
