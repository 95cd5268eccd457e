#include "controls/Bevel.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace {

// The pixels a 2-pixel stroke with square caps covers along a horizontal
// line at `y` from `x1` to `x2`: one pixel beyond either end, and the rows
// y - 1 and y (the stroke is centred on the line, which runs between pixel
// rows).
QRect HorizontalStroke(int x1, int x2, int y) {
    const int left = std::min(x1, x2) - 1;
    const int right = std::max(x1, x2);
    return QRect(QPoint(left, y - 1), QPoint(right, y));
}

QRect VerticalStroke(int x, int y1, int y2) {
    const int top = std::min(y1, y2) - 1;
    const int bottom = std::max(y1, y2);
    return QRect(QPoint(x - 1, top), QPoint(x, bottom));
}

// `band` without the columns x - 1 and x, which always lie at one of its
// ends: what a horizontal stroke from `x` adds to the vertical stroke at `x`.
QRect WithoutColumns(QRect band, int x) {
    if (band.left() >= x - 1)
        band.setLeft(x + 1);
    else
        band.setRight(x - 2);
    return band;
}

// Fills `band` unless it is empty (a rectangle whose right edge lies left of
// its left edge would otherwise be filled as its mirror image).
void Fill(QPainter& painter, const QRect& band, const QColor& color) {
    if (!band.isEmpty())
        painter.fillRect(band, color);
}

} // namespace

void DrawBevel(QPainter& painter, const QRect& r, const QColor& topLeft,
               const QColor& bottomRight) {
    // Corners in the exclusive convention (right = left + width), so that a
    // bevel drawn on a rectangle and a fill of the rectangle shrunk by one
    // pixel meet without a gap.
    const int left = r.x();
    const int top = r.y();
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    // All four corners in one point: nothing to draw.
    if (left == right && top == bottom)
        return;
    // The two 2-pixel strokes (bottom-left up to top-left and on to
    // top-right, then top-right down to bottom-right and back to bottom-left)
    // as filled rectangles, which cost a fraction of a stroked polyline.
    // Each colour's rectangles do not overlap, so a translucent colour is
    // blended once per pixel as the stroke blends it; the second colour
    // covers the first where they meet.
    Fill(painter, VerticalStroke(left, bottom, top), topLeft);
    Fill(painter, WithoutColumns(HorizontalStroke(left, right, top), left), topLeft);
    Fill(painter, VerticalStroke(right, top, bottom), bottomRight);
    Fill(painter, WithoutColumns(HorizontalStroke(left, right, bottom), right), bottomRight);
}

QPoint CentredOrigin(const QRect& r, const QSize& text, const QPoint& fallback) {
    const int x = text.width() < r.width() ? r.x() + (r.width() - text.width()) / 2 : fallback.x();
    const int y =
        text.height() < r.height() ? r.y() + (r.height() - text.height()) / 2 : fallback.y();
    return QPoint(x, y);
}

void DrawFocusFrame(QPainter& painter, const QWidget& control, const QRect& r,
                    const QColor& background) {
    if (!control.hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(&control);
    option.rect = r;
    option.backgroundColor = background;
    painter.save();
    painter.setClipping(false);
    control.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &control);
    painter.restore();
}
