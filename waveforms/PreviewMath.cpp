/*
 * Turns a run of points and a view of them into pixel geometry: which points to show, which point
 * a pixel holds and which lines to draw. A view is an inclusive pair of indices, so it cannot say
 * "nothing": for no points it is 0..0 with a count of one, and the functions test for emptiness
 * apart. Drawing goes from ReduceColumns, which works in values, to PreviewLines, which maps them
 * to pixels. No state is kept between calls.
 */
#include "waveforms/PreviewMath.h"

#include <algorithm>
#include <cmath>

PreviewView WholeView(std::size_t count) {
    return {0, count > 0 ? count - 1 : 0};
}

std::size_t PointAtPixel(const PreviewView& view, int x, int width) {
    if (width <= 0)
        return view.first;
    const int px = std::clamp(x, 0, width - 1);
    // The cast cuts the fraction off: with 10 points on 100 pixels, pixel 57 gives 5.7 and so the
    // sixth point of the view.
    const std::size_t offset = static_cast<std::size_t>(
        static_cast<double>(px) * static_cast<double>(view.Count()) / static_cast<double>(width));
    return std::min(view.first + offset, view.last);
}

namespace {

// A view of `span` points starting near `start`, held inside 0..count-1.
PreviewView Place(double start, std::size_t span, std::size_t count) {
    if (count == 0)
        return {};
    // The lower bound is itself cut to the count, because std::clamp needs its bounds in order: of
    // 3 points, 3 are shown.
    span = std::clamp<std::size_t>(span, std::min(kFewestPointsShown, count), count);
    const double highest = static_cast<double>(count - span);
    const auto first = static_cast<std::size_t>(std::clamp(std::round(start), 0.0, highest));
    return {first, first + span - 1};
}

} // namespace

PreviewView ZoomAt(const PreviewView& view, std::size_t count, int x, int width, double factor) {
    // Written as a negation so that a factor that is not a number is refused too.
    if (count == 0 || width <= 0 || !(factor > 0))
        return view;
    const double fraction = std::clamp(static_cast<double>(x) / width, 0.0, 1.0);
    const double anchor = static_cast<double>(view.first) + fraction * view.Count();
    const auto span = static_cast<std::size_t>(std::max(1.0, std::round(view.Count() * factor)));
    // The span is cut to the count before the start is worked out, since no more can be shown.
    // Halving 0..99 at pixel 50 of 100: anchor 50, span 50, start 50 - 25 = 25, view 25..74.
    return Place(anchor - fraction * static_cast<double>(std::min(span, count)), span, count);
}

PreviewView ZoomToPixels(const PreviewView& view, std::size_t count, int x0, int x1, int width) {
    if (count == 0)
        return view;
    const std::size_t a = PointAtPixel(view, std::min(x0, x1), width);
    const std::size_t b = PointAtPixel(view, std::max(x0, x1), width);
    // A drag inside one point, say a = b = 10, has a span of 1 and is widened to start at 10 - 2 =
    // 8, giving 8..11.
    const std::size_t span = b - a + 1;
    if (span >= kFewestPointsShown)
        return {a, b};
    // Too narrow: the fewest points, centred on the drag.
    return Place(static_cast<double>(a + b) / 2.0 - kFewestPointsShown / 2.0, kFewestPointsShown,
                 count);
}

std::vector<ColumnRange> ReduceColumns(std::span<const double> points, const PreviewView& view,
                                       int columns) {
    std::vector<ColumnRange> out;
    if (points.empty() || columns <= 0 || view.last >= points.size() || view.first > view.last)
        return out;
    const std::size_t n = view.Count();
    const std::size_t c = std::min<std::size_t>(static_cast<std::size_t>(columns), n);
    out.resize(c);
    const double* p = points.data() + view.first;
    for (std::size_t k = 0; k < c; ++k) {
        // Neighbouring runs share a boundary, so no point is dropped or counted twice: 10 points
        // in 4 columns split at 0, 2, 5, 7 and 10.
        const std::size_t begin = k * n / c;
        const std::size_t end = (k + 1) * n / c; // never equal to begin: n >= c
        double low = p[begin];
        double high = p[begin];
        for (std::size_t i = begin + 1; i < end; ++i) {
            low = std::min(low, p[i]);
            high = std::max(high, p[i]);
        }
        out[k] = {low, high, p[begin], p[end - 1]};
    }
    return out;
}

std::vector<PreviewLine> PreviewLines(std::span<const double> points, const PreviewView& view,
                                      int width, int height, double low, double high) {
    std::vector<PreviewLine> lines;
    if (width <= 0 || height <= 0)
        return lines;
    const std::vector<ColumnRange> columns = ReduceColumns(points, view, width);
    if (columns.empty())
        return lines;
    // Equal or reversed limits would divide by zero or turn the picture over, so they count as a
    // span of 1.
    const double span = high > low ? high - low : 1.0;
    const double scale = (height - 1) / span;
    auto y = [&](double v) {
        // Pixel rows grow downwards, so `high` lands on row 0 and `low` on the last row. The clamp
        // keeps far-off values within what an int holds.
        const double py = (height - 1) - (v - low) * scale;
        return static_cast<int>(std::lround(std::clamp(py, -1.0e6, 1.0e6)));
    };
    // One column a pixel when there are enough points; otherwise the points
    // spread evenly across the width.
    const std::size_t c = columns.size();
    auto x = [&](std::size_t k) {
        // A single column would make c - 1 zero below.
        if (c == static_cast<std::size_t>(width) || c < 2)
            return static_cast<int>(k);
        return static_cast<int>(
            std::lround(static_cast<double>(k) * (width - 1) / static_cast<double>(c - 1)));
    };
    lines.reserve(2 * c);
    for (std::size_t k = 0; k < c; ++k) {
        const int px = x(k);
        if (k > 0)
            lines.push_back({x(k - 1), y(columns[k - 1].last), px, y(columns[k].first)});
        lines.push_back({px, y(columns[k].low), px, y(columns[k].high)});
    }
    return lines;
}

PreviewRange RangeOf(std::span<const double> points) {
    if (points.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(points.begin(), points.end());
    const double span = *hi - *lo;
    if (!(span > 0))
        return {*lo - 0.5, *hi + 0.5};
    // Points from 0 to 2 get the range -0.1 to 2.1, so the extremes stay off the plot's edge.
    return {*lo - span / 20, *hi + span / 20};
}
