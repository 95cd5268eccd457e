// The waveform plot's arithmetic without any widget: what showing a segment
// sets up, the axis colour, the scales, the grid line pixels, the clipped
// trace path, and the trace slots' rules as the picture reflects them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "lists/WavePlotData.h"
#include "lists/WavePlotMath.h"

namespace {

struct SegmentCase {
    const char* name;
    std::vector<double> points;
    bool plotted;
    double lowest, highest, yGridStep;
    const char *yMaximum, *yMinimum, *xMaximum;
};

void PrintTo(const SegmentCase& c, std::ostream* os) {
    *os << c.name;
}

class SegmentPlotTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentPlotTest, RangesGridStepAndLabels) {
    const SegmentCase& c = GetParam();
    const auto plot = PlanSegmentPlot(c.points);
    ASSERT_EQ(plot.has_value(), c.plotted);
    if (!plot)
        return;
    EXPECT_EQ(plot->count, static_cast<int>(c.points.size()));
    EXPECT_EQ(plot->lowest, c.lowest);
    EXPECT_EQ(plot->highest, c.highest);
    EXPECT_EQ(plot->yGridStep, c.yGridStep);
    EXPECT_EQ(plot->yMaximumText, c.yMaximum);
    EXPECT_EQ(plot->yMinimumText, c.yMinimum);
    EXPECT_EQ(plot->xMinimumText, "1");
    EXPECT_EQ(plot->xMaximumText, c.xMaximum);
}

std::vector<double> Ramp(int n, double from, double to) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = from + (to - from) * i / (n - 1);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SegmentPlotTest,
    ::testing::Values(
        SegmentCase{"ZigZag", {0, 1, 0, -1}, true, -1, 1, 0, "1", "-1", "4"},
        SegmentCase{"TenVoltsEachWay", {-10, 0, 10}, true, -10, 10, 2, "10", "-10", "3"},
        // The span is truncated to whole volts before the tenth is taken.
        SegmentCase{"JustBelowTen", {0, 9.99}, true, 0, 9.99, 0, "9.99", "0", "2"},
        SegmentCase{"TwentyFiveAndAHalf", {25.5, 0}, true, 0, 25.5, 2, "25.5", "0", "2"},
        SegmentCase{"SixDigitsOfG",
                    {-0.333333333, 1234567},
                    true,
                    -0.333333333,
                    1234567,
                    123456,
                    "1.23457e+06",
                    "-0.333333",
                    "2"},
        SegmentCase{"HundredPoints", Ramp(100, -5, 5), true, -5, 5, 1, "5", "-5", "100"},
        // A flat list gets an axis around its value, a volt at least each way.
        SegmentCase{"AllEqual", {0.5, 0.5, 0.5}, true, -0.5, 1.5, 0, "1.5", "-0.5", "3"},
        SegmentCase{"AllEqualLarge", {-4, -4}, true, -8, 0, 0, "0", "-8", "2"},
        SegmentCase{"OnePoint", {3}, false, 0, 0, 0, "", "", ""},
        SegmentCase{"NoPoints", {}, false, 0, 0, 0, "", "", ""},
        // A span wider than any integer type still gives a grid step.
        SegmentCase{"HugeSpan",
                    {-1e300, 1e300},
                    true,
                    -1e300,
                    1e300,
                    std::trunc(2e300 / 10),
                    "1e+300",
                    "-1e+300",
                    "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AxisColor, DerivedFromTheGridColor) {
    struct Case {
        PlotColor grid, axis;
    };
    const Case cases[] = {
        {{255, 255, 255}, {127, 127, 127}}, // the default white grid
        {{0, 255, 0}, {0, 127, 0}},         // the segment's green grid
        {{0, 0, 0}, {64, 64, 64}},          // black
        {{128, 0, 64}, {192, 0, 96}},       // dark: brightened by half
        {{129, 0, 1}, {64, 0, 0}},          // one component above 128: halved
        {{1, 1, 1}, {1, 1, 1}},             // 1 + 1 / 2
    };
    for (const Case& c : cases) {
        const PlotColor got = AxisColorOf(c.grid);
        EXPECT_EQ(got, c.axis) << c.grid.red << "," << c.grid.green << "," << c.grid.blue
                               << " gave " << got.red << "," << got.green << "," << got.blue;
    }
}

TEST(PlotScale, MapsTheRangeOntoTheDataArea) {
    // A 210 x 225 control: data area 6..204 across, 6..219 down.
    const PlotScale s = MakePlotScale({0, 0, 210, 225}, 1, 4, -1, 1);
    EXPECT_EQ(s.left, 6);
    EXPECT_EQ(s.top, 6);
    EXPECT_EQ(s.right, 204);
    EXPECT_EQ(s.bottom, 219);
    EXPECT_EQ(PlotPixel(s.Px(1)), 6);
    EXPECT_EQ(PlotPixel(s.Px(4)), 203); // x maximum on R - 1
    EXPECT_EQ(PlotPixel(s.Py(-1)), 219);
    EXPECT_EQ(PlotPixel(s.Py(1)), 7); // y maximum on T + 1
    EXPECT_LT(s.sy, 0);

    // Pixels: + 0.49, truncated toward zero; far-off and undefined positions
    // saturate instead of overflowing.
    EXPECT_EQ(PlotPixel(10.5), 10);
    EXPECT_EQ(PlotPixel(10.51), 11);
    EXPECT_EQ(PlotPixel(-0.8), 0);
    EXPECT_LT(PlotPixel(-1e300), -1000000);
    EXPECT_GT(PlotPixel(1e300), 1000000);
    EXPECT_LT(PlotPixel(std::numeric_limits<double>::quiet_NaN()), -1000000);
}

struct GridCase {
    const char* name;
    double axis, step;
    int low, high;
    std::set<int> pixels;
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}

class GridPixelsTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridPixelsTest, StepsBothWaysFromTheAxisWithinTheEdges) {
    const GridCase& c = GetParam();
    const std::vector<int> got = GridPixels(c.axis, c.step, c.low, c.high);
    EXPECT_EQ(std::set<int>(got.begin(), got.end()), c.pixels);
    // One line per pixel at most when the lines are a pixel or more apart.
    if (c.step >= 1) {
        EXPECT_EQ(got.size(), c.pixels.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GridPixelsTest,
    ::testing::Values(
        // The zig-zag list across a 198-pixel area: x = 2, 3, 4.
        GridCase{"ThirdsOfTheArea", 6, 197.0 / 3, 6, 204, {72, 137, 203}},
        GridCase{"BothSidesNotOnTheAxis", 10, 5, 0, 30, {0, 5, 15, 20, 25, 30}},
        GridCase{"AxisRightOfTheArea", 1000, 10, 0, 50, {0, 10, 20, 30, 40, 50}},
        GridCase{"AxisFarAway", 1e15, 1, 0, 5, {0, 1, 2, 3, 4, 5}},
        GridCase{"AxisOnTheEdgeOnly", 0, 100, 0, 50, {}},
        GridCase{"HalfPixelSteps", 10, 0.5, 8, 12, {8, 9, 10, 11, 12}},
        GridCase{"TinySteps", 10, 1e-300, 8, 12, {8, 9, 10, 11, 12}},
        GridCase{"ZeroStep", 10, 0, 0, 30, {}}, GridCase{"NegativeStep", 10, -5, 0, 30, {}},
        GridCase{"NotANumber", 10, std::numeric_limits<double>::quiet_NaN(), 0, 30, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 106 x 106 control with x and y from 0 to 93: one pixel per unit,
// px(x) = 6 + x and py(y) = 100 - y, data area 6..100 both ways.
PlotScale UnitScale() {
    return MakePlotScale({0, 0, 106, 106}, 0, 93, 0, 93);
}

struct PathCase {
    const char* name;
    std::vector<double> x, y;
    PlotPoint start;
    std::vector<PlotStep> steps;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class TracePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(TracePathTest, ClipsToTheAreaAndOnlyMovesAlongStretchesOutsideIt) {
    const PathCase& c = GetParam();
    const auto path = TracePath(UnitScale(), c.x, c.y);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->start, c.start);
    EXPECT_EQ(path->steps, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TracePathTest,
    ::testing::Values(PathCase{"Inside", {0, 93}, {0, 93}, {6, 100}, {{{99, 7}, true}}},
                      // Up over the top, along it outside the area, and back down.
                      PathCase{"OverTheTop",
                               {0, 20, 40, 60},
                               {50, 200, 200, 50},
                               {6, 50},
                               {{{26, 6}, true}, {{46, 6}, false}, {{66, 50}, true}}},
                      PathCase{"BelowAndLeft",
                               {-10, 10, 30},
                               {-5, -5, 20},
                               {6, 100},
                               {{{16, 100}, false}, {{36, 80}, true}}},
                      PathCase{"AcrossTheRightEdge",
                               {90, 200, 300},
                               {0, 0, 0},
                               {96, 100},
                               {{{100, 100}, true}, {{100, 100}, false}}},
                      // Fewer x values than y values: the points run up to the shorter list.
                      PathCase{"FewerXValues", {0, 10}, {0, 10, 20}, {6, 100}, {{{16, 90}, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TracePath, NothingForNoPointsAndNoCrashForARangeOfNoWidth) {
    EXPECT_FALSE(TracePath(UnitScale(), {}, {}).has_value());
    // x minimum = x maximum: every x position is undefined, drawn on the
    // left edge.
    const std::vector<double> x{5, 5}, y{0, 93};
    const auto path = TracePath(MakePlotScale({0, 0, 106, 106}, 5, 5, 0, 93), x, y);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->start, (PlotPoint{6, 100}));
}

// The picture of a plot in its initial state and after the setters.
TEST(WavePlotData, InitialPictureHasGreyAxesAlongLeftAndBottomAndNothingElse) {
    const CWavePlotData data;
    const WavePlotPicture p = data.Picture({0, 0, 210, 225}, {128, 128, 128}, {255, 255, 255});
    EXPECT_EQ(p.axisColor, (PlotColor{127, 127, 127}));
    EXPECT_EQ(p.verticalAxis, 6);
    EXPECT_EQ(p.horizontalAxis, 219);
    EXPECT_TRUE(p.verticalGrid.empty());
    EXPECT_TRUE(p.horizontalGrid.empty());
    EXPECT_TRUE(p.traces.empty());
    EXPECT_FALSE(p.frame.empty());
}

TEST(WavePlotData, SlotColorsAndVisibilityRules) {
    CWavePlotData data;
    const PlotColor expected[kPlotTraceCount] = {
        {255, 255, 0}, {0, 255, 255}, {0, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    for (int t = 1; t <= kPlotTraceCount; ++t) {
        const PlotColor want = t <= 5 ? expected[t - 1] : PlotColor{255, 255, 255};
        EXPECT_EQ(data.Trace(t)->color, want) << "slot " << t;
        EXPECT_EQ(data.Trace(t)->visibility, TraceVisibility::NeverSet);
    }
    EXPECT_EQ(data.Trace(0), nullptr);
    EXPECT_EQ(data.Trace(11), nullptr);

    const std::vector<double> values{0, 500, 1000};
    auto drawn = [&] {
        std::vector<PlotColor> colors;
        for (const auto& t : data.Picture({0, 0, 210, 225}, {}, {}).traces)
            colors.push_back(t.color);
        return colors;
    };
    // Y values on a never-set slot hide it.
    data.SetXData(2, values);
    data.SetYData(2, values);
    EXPECT_EQ(data.Trace(2)->visibility, TraceVisibility::Hidden);
    EXPECT_TRUE(drawn().empty());
    // Shown, it is drawn; a visible slot stays visible when its values change.
    data.ShowTrace(2, true);
    data.SetYData(2, values);
    EXPECT_EQ(drawn(), (std::vector<PlotColor>{{0, 255, 255}}));
    // A slot made visible without values is not drawn; slots go in order.
    data.ShowTrace(1, true);
    EXPECT_EQ(drawn().size(), 1u);
    data.SetXData(1, values);
    data.SetYData(1, values);
    EXPECT_EQ(drawn(), (std::vector<PlotColor>{{255, 255, 0}, {0, 255, 255}}));
    // No values: the slot keeps none and is not drawn.
    data.SetYData(2, {});
    EXPECT_TRUE(data.Trace(2)->y.empty());
    EXPECT_EQ(drawn().size(), 1u);
    data.ShowTrace(1, false);
    EXPECT_TRUE(drawn().empty());

    // Trace numbers outside 1 to 10 change nothing.
    const CWavePlotData before = data;
    for (int t : {-1, 0, 11}) {
        data.ShowTrace(t, true);
        data.SetXData(t, values);
        data.SetYData(t, values);
    }
    for (int t = 1; t <= kPlotTraceCount; ++t) {
        EXPECT_EQ(data.Trace(t)->visibility, before.Trace(t)->visibility);
        EXPECT_EQ(data.Trace(t)->y, before.Trace(t)->y);
    }
}

TEST(WavePlotData, SetAxesTakesSpansAndGridsNeedARange) {
    CWavePlotData data;
    data.SetAxes(1, 3, -1, 2);
    EXPECT_EQ(data.xMaximum, 4);
    EXPECT_EQ(data.yMaximum, 1);
    // An empty y range: no horizontal axis and no horizontal grid lines.
    data.SetAxes(1, 3, 2, 0);
    data.SetGrid({0, 255, 0}, 1, 1, 1, 2);
    const WavePlotPicture p = data.Picture({0, 0, 210, 225}, {}, {});
    EXPECT_FALSE(p.horizontalAxis.has_value());
    EXPECT_TRUE(p.horizontalGrid.empty());
    EXPECT_EQ(p.verticalAxis, 6);
    EXPECT_EQ(p.verticalGrid, (std::vector<int>{72, 137, 203}));
    // An axis position outside the area draws no axis line.
    data.SetGrid({0, 255, 0}, 1, 10, 0, 0);
    EXPECT_FALSE(data.Picture({0, 0, 210, 225}, {}, {}).verticalAxis.has_value());
}

} // namespace
