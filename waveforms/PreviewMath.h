// The import preview's arithmetic, apart from any drawing: which points a
// view shows, how the view zooms and goes back, the lowest and highest value
// of each pixel column (so no single point is lost however many there are),
// the lines that draw them, and the point under a pixel. CPreviewPlot paints
// what these compute; tests call them directly.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Points first..last (0-based, inclusive) are shown across the plot.
struct PreviewView {
    std::size_t first = 0;
    std::size_t last = 0;

    std::size_t Count() const { return last - first + 1; }
    bool operator==(const PreviewView&) const = default;
};

// Fewest points a zoom shows.
inline constexpr std::size_t kFewestPointsShown = 4;

// Every point of `count`.
PreviewView WholeView(std::size_t count);

// The point whose column holds pixel `x` of a plot `width` pixels wide
// (pixels outside are held to the edges).
std::size_t PointAtPixel(const PreviewView& view, int x, int width);

// The view narrowed (factor < 1) or widened (factor > 1) around the point
// under pixel `x`, which stays under it; held inside 0..count-1 and to at
// least kFewestPointsShown points.
PreviewView ZoomAt(const PreviewView& view, std::size_t count, int x, int width, double factor);

// The points under the pixels from x0 to x1 (either order), at least
// kFewestPointsShown of them.
PreviewView ZoomToPixels(const PreviewView& view, std::size_t count, int x0, int x1, int width);

// One pixel column: the lowest and highest of its points, and its first and
// last point (so that the line between columns joins them).
struct ColumnRange {
    double low = 0;
    double high = 0;
    double first = 0;
    double last = 0;
};

// The view's points split into `columns` runs of consecutive points, each run
// reduced to its range. When the view holds fewer points than columns, each
// point is its own run (one column per point).
std::vector<ColumnRange> ReduceColumns(std::span<const double> points, const PreviewView& view,
                                       int columns);

struct PreviewLine {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// The lines that draw the view in a `width` x `height` pixel plot whose
// vertical scale runs from `low` (bottom row) to `high` (top row): a
// vertical line per column from its lowest to its highest value and a line
// from each column's last point to the next column's first.
std::vector<PreviewLine> PreviewLines(std::span<const double> points, const PreviewView& view,
                                      int width, int height, double low, double high);

// The vertical range the plot shows for these points: their lowest and
// highest with a twentieth of the span added at each end (a half volt for
// equal points).
struct PreviewRange {
    double low = -1;
    double high = 1;
};
PreviewRange RangeOf(std::span<const double> points);
