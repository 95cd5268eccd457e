#include "lists/WavePlotMath.h"

#include <algorithm>
#include <cmath>

#include "controls/Engineering.h"

namespace {

// Far outside any screen, yet far from the limits of int, so that pixel
// arithmetic on it cannot overflow.
constexpr double kFarOutside = 1 << 24;

// Beyond this a double no longer tells consecutive integers apart.
constexpr double kLargestStep = 4503599627370496.0; // 2^52

} // namespace

PlotScale MakePlotScale(const PlotRect& client, double xMinimum, double xMaximum, double yMinimum,
                        double yMaximum) {
    PlotScale s;
    s.left = client.left + 6;
    s.top = client.top + 6;
    s.right = client.right - 6;
    s.bottom = client.bottom - 6;
    s.xMinimum = xMinimum;
    s.yMinimum = yMinimum;
    s.sx = (s.right - s.left - 1) / (xMaximum - xMinimum);
    s.sy = (s.top - s.bottom + 1) / (yMaximum - yMinimum);
    return s;
}

int PlotPixel(double position) {
    const double p = position + 0.49;
    if (!(p > -kFarOutside))
        return static_cast<int>(-kFarOutside);
    if (p > kFarOutside)
        return static_cast<int>(kFarOutside);
    return static_cast<int>(std::trunc(p));
}

PlotColor AxisColorOf(PlotColor grid) {
    if (grid.red == 0 && grid.green == 0 && grid.blue == 0)
        return {64, 64, 64};
    if (std::max({grid.red, grid.green, grid.blue}) <= 128)
        return {grid.red + grid.red / 2, grid.green + grid.green / 2, grid.blue + grid.blue / 2};
    return {grid.red / 2, grid.green / 2, grid.blue / 2};
}

std::vector<int> GridPixels(double axisPosition, double step, int low, int high) {
    std::vector<int> pixels;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(axisPosition) || low > high)
        return pixels;

    // One side of the axis: positions axisPosition + direction * k * step for
    // k = 1, 2, ... that lie within [low, high], nearest the axis first.
    auto side = [&](double direction) {
        auto at = [&](double k) { return axisPosition + direction * k * step; };
        auto inside = [&](double k) {
            const double p = at(k);
            return p >= low && p <= high;
        };
        double kFrom = direction > 0 ? std::ceil((low - axisPosition) / step)
                                     : std::ceil((axisPosition - high) / step);
        double kTo = direction > 0 ? std::floor((high - axisPosition) / step)
                                   : std::floor((axisPosition - low) / step);
        kFrom = std::max(kFrom, 1.0);
        if (!(kFrom <= kTo))
            return;
        const bool countable = kTo < kLargestStep;
        if (countable) {
            // The divisions may land one step off an edge; settle the ends on
            // the positions themselves.
            if (kFrom > 1 && inside(kFrom - 1))
                kFrom -= 1;
            else if (!inside(kFrom))
                kFrom += 1;
            if (inside(kTo + 1))
                kTo += 1;
            else if (!inside(kTo))
                kTo -= 1;
            if (kFrom > kTo)
                return;
        }
        if (step >= 1 && countable) {
            // At most one position per pixel between low and high.
            const long long count = static_cast<long long>(kTo - kFrom) + 1;
            for (long long i = 0; i < count; ++i)
                pixels.push_back(PlotPixel(at(kFrom + static_cast<double>(i))));
            return;
        }
        // Positions closer than a pixel cover every pixel between the first
        // and the last one; so do positions too far from the axis for a
        // double to tell one step from the next.
        const double nearest = countable ? at(kFrom) : at(1);
        const double farthest = countable ? at(kTo) : direction > 0 ? high : low;
        const int first = PlotPixel(std::clamp(nearest, double(low), double(high)));
        const int last = PlotPixel(std::clamp(farthest, double(low), double(high)));
        const int unit = first <= last ? 1 : -1;
        for (int p = first;; p += unit) {
            pixels.push_back(p);
            if (p == last)
                break;
        }
    };
    side(+1);
    side(-1);
    return pixels;
}

std::optional<PlotPath> TracePath(const PlotScale& scale, std::span<const double> x,
                                  std::span<const double> y) {
    const size_t count = std::min(x.size(), y.size());
    if (count == 0)
        return std::nullopt;
    PlotPath path;
    bool previousClipped = false;
    for (size_t j = 0; j < count; ++j) {
        PlotPoint p{PlotPixel(scale.Px(x[j])), PlotPixel(scale.Py(y[j]))};
        bool clipped = false;
        if (p.y < scale.top) {
            p.y = scale.top;
            clipped = true;
        } else if (p.y > scale.bottom) {
            p.y = scale.bottom;
            clipped = true;
        }
        if (p.x < scale.left) {
            p.x = scale.left;
            clipped = true;
        } else if (p.x > scale.right) {
            p.x = scale.right;
            clipped = true;
        }
        if (j == 0)
            path.start = p;
        else
            path.steps.push_back({p, !(clipped && previousClipped)});
        previousClipped = clipped;
    }
    return path;
}

std::optional<SegmentPlot> PlanSegmentPlot(std::span<const double> points) {
    if (points.empty())
        return std::nullopt;
    double lowest = points[0];
    double highest = points[0];
    for (double v : points.subspan(1)) {
        if (v < lowest)
            lowest = v;
        if (v > highest)
            highest = v;
    }
    if (points.size() < 2)
        return std::nullopt;
    // A flat list is drawn as its line across the middle of an axis that runs
    // as far again each way (at least a volt), rather than left unplotted.
    if (highest == lowest) {
        const double half = std::max(std::fabs(lowest), 1.0);
        lowest -= half;
        highest += half;
    }
    SegmentPlot plot;
    plot.count = static_cast<int>(points.size());
    plot.lowest = lowest;
    plot.highest = highest;
    // The span truncated to whole volts, then a tenth of it in integer
    // division. Done in doubles, which hold these integers exactly, so that
    // no span is too wide for the arithmetic.
    const double wholeSpan = std::fabs(std::trunc(highest - lowest));
    plot.yGridStep = std::trunc(wholeSpan / 10);
    plot.yMaximumText = Engineering::FormatG(highest);
    plot.yMinimumText = Engineering::FormatG(lowest);
    plot.xMinimumText = "1";
    plot.xMaximumText = std::to_string(plot.count);
    return plot;
}
