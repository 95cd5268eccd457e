// Shapes, scaling, resampling, length rules and the preview's reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "lists/ListText.h"
#include "waveforms/PreviewMath.h"
#include "waveforms/SegmentText.h"
#include "waveforms/WaveformShapes.h"
#include "waveforms/WaveformSource.h"

namespace {

using Points = std::vector<double>;

// Checks the numeric core behind waveform import on small inputs worked out by hand, and on
// full-memory ones of 262,144 points. Requests go through shape making, scaling, resampling and
// the length rules, then through the text sent for a segment and the reduction to pixels. Where a
// case table is used, SCOPED_TRACE names the failing row. The tests share no state and use fixed
// seeds, so they can run in any order and repeat exactly.
TEST(Shapes, GiveTheirValuesAtChosenPoints) {
    struct At {
        std::size_t index;
        double value;
    };
    struct Case {
        ShapeRequest request;
        std::vector<At> at;
    };
    // Periodic shapes take their phase from index * cycles / points, so the end of the period is
    // not itself a point: RampUp over 4 points ends at phase 0.75 with value 0.5, not at 1. The
    // fourth number of the Square request is its duty: 0.3 of 10 points keeps points 0 to 2 high.
    const Case cases[] = {
        {{WaveShape::Sine, 8, 1}, {{0, 0}, {2, 1}, {4, 0}, {6, -1}}},
        {{WaveShape::Sine, 8, 2}, {{1, 1}, {3, -1}, {5, 1}}},
        {{WaveShape::Square, 10, 1, 0.3}, {{0, 1}, {2, 1}, {3, -1}, {9, -1}}},
        {{WaveShape::Triangle, 8, 1}, {{0, 0}, {2, 1}, {4, 0}, {6, -1}, {7, -0.5}}},
        {{WaveShape::RampUp, 4, 1}, {{0, -1}, {1, -0.5}, {3, 0.5}}},
        {{WaveShape::RampDown, 4, 2}, {{0, 1}, {1, 0}, {2, 1}}},
        {{WaveShape::Sinc, 20, 1}, {{10, 1}, {12, 0}, {0, 0}}},
        {{WaveShape::Gaussian, 10, 1}, {{5, 1}, {4, std::exp(-0.5)}}},
        {{WaveShape::ExponentialRise, 5, 1}, {{0, 0}, {1, 1 - std::exp(-1.0)}}},
        {{WaveShape::ExponentialDecay, 5, 1}, {{0, 1}, {4, std::exp(-4.0)}}},
        {{WaveShape::Dc, 6, 3}, {{0, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WaveShapeName(c.request.shape));
        const Points p = MakeShape(c.request);
        // ASSERT stops the test on a wrong size, which keeps the indexing below within the vector.
        ASSERT_EQ(p.size(), c.request.points);
        for (const At& a : c.at)
            EXPECT_NEAR(p[a.index], a.value, 1e-12) << "point " << a.index;
    }
}

TEST(Shapes, NoiseIsUniformRepeatableForASeedAndDiffersBetweenSeeds) {
    const Points a = MakeShape({WaveShape::Noise, 262144, 1, 0.5, 7});
    EXPECT_EQ(a, MakeShape({WaveShape::Noise, 262144, 1, 0.5, 7}));
    EXPECT_NE(a, MakeShape({WaveShape::Noise, 262144, 1, 0.5, 8}));
    const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    EXPECT_GE(*lo, -1.0);
    EXPECT_LT(*hi, 1.0);
    // About 131 of 262,144 uniform values should fall below -0.999, so a miss here means a wrong
    // range, not bad luck.
    EXPECT_LT(*lo, -0.999);
    EXPECT_GT(*hi, 0.999);
    double mean = 0;
    for (double v : a)
        mean += v;
    // The mean of this many uniform values has a standard deviation near 0.0011, which leaves 0.01
    // a wide margin.
    EXPECT_NEAR(mean / static_cast<double>(a.size()), 0.0, 0.01);
}

TEST(Scaling, MapsToPeakToPeakAndOffsetAndCountsWhatTheLimitClips) {
    struct Case {
        const char* name;
        Points in;
        ScaleRequest request;
        Points out;
        std::size_t clipped;
    };
    // In the first row the input spans 4 around a middle of 1, so the factor is 2 / 4 and 0
    // becomes 1 + (0 - 1) * 0.5 = 0.5. In the third, scaling gives -1 and 3, and the limit then
    // cuts 3 to 2.5: clipping comes after scaling and offset.
    const Case cases[] = {
        {"peak-to-peak with offset", {-1, 0, 3}, {true, 2, 1, {}}, {0, 0.5, 2}, 0},
        {"as they are, clipped", {-6, 1, 5.2}, {false, 0, 0, 5.12}, {-5.12, 1, 5.12}, 2},
        {"peak-to-peak past the limit", {0, 1}, {true, 4, 1, 2.5}, {-1, 2.5}, 1},
        {"equal values go to the offset", {3, 3}, {true, 2, 0.25, {}}, {0.25, 0.25}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaleResult r = ScalePoints(c.in, c.request);
        EXPECT_EQ(r.points, c.out);
        EXPECT_EQ(r.clipped, c.clipped);
    }
}

TEST(Length, ResamplesLinearlyAndRefusesWhatTheGeneratorCannotHold) {
    EXPECT_EQ(Resample(Points{0, 1, 2, 3}, 7), (Points{0, 0.5, 1, 1.5, 2, 2.5, 3}));
    // Both ends are kept, so the step is (5 - 1) / (3 - 1) = 2 and points 0, 2 and 4 are read; the
    // peaks between them are dropped, not averaged in.
    EXPECT_EQ(Resample(Points{0, 10, 0, 10, 0}, 3), (Points{0, 0, 0}));
    EXPECT_EQ(Resample(Points{4, 8}, 5), (Points{4, 5, 6, 7, 8}));

    // Both bounds are inclusive: 4 and 262,144 pass, one less or one more is refused.
    EXPECT_EQ(SegmentLengthProblem(4), "");
    EXPECT_EQ(SegmentLengthProblem(262144), "");
    EXPECT_EQ(SegmentLengthProblem(3), "A segment needs at least 4 points; this one has 3.");
    EXPECT_EQ(SegmentLengthProblem(262145),
              "The generator holds at most 262,144 points in all its segments together; this "
              "segment has 262,145.");

    PrepareRequest tooMany;
    tooMany.resample = true;
    tooMany.count = 300000;
    // The four input points are a valid length by themselves; it is the requested count that is
    // refused, and no points come back with the problem.
    const PreparedWaveform p = PrepareWaveform(Points{0, 1, 2, 3}, tooMany);
    EXPECT_TRUE(p.points.empty());
    EXPECT_NE(p.problem.find("262,144"), std::string::npos);
    EXPECT_NE(p.problem.find("300,000"), std::string::npos);
}

TEST(SegmentText, IsByteForByteTheSegmentListsText) {
    // Ties at the seventh decimal (1/128 = 0.0078125 rounds to even), signs of
    // values that round to zero, the edges of the fast path, and values past it.
    Points values = {0,    -0.0,       -1e-9,     1.0 / 128, -1.0 / 128,  3.0 / 128,
                     5.12, -10.24,     0.0000005, 0.0000015, 999.9999995, 999.9999994,
                     1000, -1234.5678, 1e15,      1e300,     -1e-300,     0.1};
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> volts(-10.24, 10.24);
    for (int i = 0; i < 100000; ++i)
        values.push_back(volts(random));
    EXPECT_EQ(SegmentVoltageText(values),
              FixedNumberList(values, static_cast<int>(values.size()), " "));
    // The separator follows the last value too, so even a single value ends in a space.
    EXPECT_EQ(SegmentVoltageText(Points{0.5}), "0.500000 ");
}

TEST(Preview, KeepsAOnePointSpikeAmong262144PointsOnA300PixelPlot) {
    Points points(262144, 0.0);
    for (std::size_t spike : {std::size_t{0}, std::size_t{131071}, std::size_t{262143}}) {
        SCOPED_TRACE(spike);
        Points p = points;
        p[spike] = 1.0;
        // 262,144 / 300 is about 873.8 points a column, so column bounds fall unevenly; the spikes
        // at both ends and at the middle catch a bound that is off by one.
        const std::vector<ColumnRange> columns = ReduceColumns(p, WholeView(p.size()), 300);
        ASSERT_EQ(columns.size(), 300u);
        int highColumns = 0;
        for (const ColumnRange& c : columns)
            highColumns += c.high == 1.0;
        // Exactly one column may hold the spike: none means a point was skipped, two mean that
        // neighbouring columns overlap.
        EXPECT_EQ(highColumns, 1);
        // And the picture draws it: some line reaches the top row.
        const std::vector<PreviewLine> lines = PreviewLines(p, WholeView(p.size()), 300, 100, 0, 1);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const PreviewLine& l) { return l.y0 == 0 || l.y1 == 0; }));
    }
}

TEST(Preview, ZoomsAroundTheMouseToADragAndBackAndFindsThePointUnderAPixel) {
    const std::size_t n = 1000;
    PreviewView all = WholeView(n);
    // The view's bounds are both inclusive, so 0 to 999 counts 1000 points.
    EXPECT_EQ(all, (PreviewView{0, 999}));
    EXPECT_EQ(PointAtPixel(all, 0, 100), 0u);
    EXPECT_EQ(PointAtPixel(all, 50, 100), 500u);
    EXPECT_EQ(PointAtPixel(all, 500, 100), 990u); // held to the last pixel

    // The point under the mouse stays under it.
    const PreviewView half = ZoomAt(all, n, 25, 100, 0.5);
    EXPECT_EQ(half.Count(), 500u);
    // Pixel 25 of 100 is point 250 in the whole view. With 500 points shown it lies 125 points
    // into the view, which therefore has to begin at 125.
    EXPECT_EQ(PointAtPixel(half, 25, 100), PointAtPixel(all, 25, 100));
    // Zooming out never leaves the points.
    EXPECT_EQ(ZoomAt(half, n, 0, 100, 10), all);
    // Zooming in stops at the fewest points.
    EXPECT_EQ(ZoomAt(all, n, 50, 100, 1e-9).Count(), kFewestPointsShown);

    // The drag runs from right to left, and its ends are put in order: at 10 points a pixel,
    // pixels 10 and 30 give points 100 and 300.
    EXPECT_EQ(ZoomToPixels(all, n, 30, 10, 100), (PreviewView{100, 300}));
    EXPECT_EQ(ZoomToPixels(all, n, 50, 50, 100).Count(), kFewestPointsShown);

    // Fewer points than pixels: one run a point, spread across the width.
    const Points few = {0, 1, 0, 1};
    const std::vector<PreviewLine> lines = PreviewLines(few, WholeView(4), 31, 11, 0, 1);
    // Four runs and the three lines joining them make seven, with the points at x = 0, 10, 20 and
    // 30.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back().x0, 30);
    EXPECT_EQ(lines[1].y1, 0); // the line up to the second point reaches the top
}

} // namespace
