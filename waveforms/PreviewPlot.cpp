/*
 * Paints the prepared points and turns mouse and keyboard input into changes of the view or the
 * cursor. Input handlers convert widget positions to plot-area pixels, let the preview arithmetic
 * compute a new view and hand it to SetView, which checks it, drops the cached lines and asks for
 * a repaint. The lines are rebuilt on the next call of Lines, so whatever changes the points, the
 * view or the size must call Invalidate first. Moving the cursor or dragging only repaints, with
 * the lines kept.
 */
#include "waveforms/PreviewPlot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int kMargin = 3;
// One wheel notch shows this part of what was shown.
constexpr double kWheelZoom = 0.8;

} // namespace

CPreviewPlot::CPreviewPlot(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt sends move events only while a button is held, and the cursor would not
    // follow the mouse.
    setMouseTracking(true);
    setMinimumSize(200, 120);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPreviewPlot::SetPoints(std::vector<double> p) {
    points = std::move(p);
    // The range comes from all the points and not from the view, so zooming leaves the vertical
    // scale as it is.
    range = RangeOf(points);
    view = WholeView(points.size());
    // The old index could lie beyond the end of the new points.
    cursor.reset();
    Invalidate();
    update();
}

void CPreviewPlot::SetView(const PreviewView& v) {
    // This also turns away the 0..0 view that stands for no points.
    if (points.empty() || v.last >= points.size() || v.first > v.last)
        return;
    view = v;
    Invalidate();
    update();
}

void CPreviewPlot::ShowAll() {
    SetView(WholeView(points.size()));
}

QRect CPreviewPlot::PlotArea() const {
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

const std::vector<PreviewLine>& CPreviewPlot::Lines() {
    if (!linesValid) {
        const QRect area = PlotArea();
        lines = PreviewLines(points, view, area.width(), area.height(), range.low, range.high);
        linesValid = true;
    }
    return lines;
}

void CPreviewPlot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect area = PlotArea();
    painter.setPen(hasFocus() ? QColor(255, 255, 0) : QColor(96, 96, 96));
    // A one-pixel outline is drawn one pixel beyond the rectangle's size, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (points.empty())
        return;
    // From here on coordinates are relative to the plot area, as PreviewLines and AreaX give them.
    painter.translate(area.topLeft());
    // The zero line, when it lies in the range shown.
    if (range.low < 0 && range.high > 0) {
        // The same mapping as in PreviewLines, for the value 0. The test above ensures that the
        // range is not zero.
        const int y = static_cast<int>((area.height() - 1) - (0 - range.low) * (area.height() - 1) /
                                                                 (range.high - range.low));
        painter.setPen(QColor(64, 64, 64));
        painter.drawLine(0, y, area.width() - 1, y);
    }
    painter.setPen(QColor(0, 255, 0));
    const std::vector<PreviewLine>& l = Lines();
    std::vector<QLine> qlines;
    qlines.reserve(l.size());
    for (const PreviewLine& p : l)
        qlines.emplace_back(p.x0, p.y0, p.x1, p.y1);
    painter.drawLines(qlines.data(), static_cast<int>(qlines.size()));
    if (dragFrom) {
        painter.fillRect(QRect(QPoint(std::min(*dragFrom, dragTo), 0),
                               QPoint(std::max(*dragFrom, dragTo), area.height() - 1)),
                         QColor(255, 255, 255, 60));
    }
    if (cursor && *cursor >= view.first && *cursor <= view.last) {
        // The half puts the line in the middle of the point's share of the width: the first of 4
        // points on 400 pixels is marked at 50.
        const double fraction =
            (static_cast<double>(*cursor - view.first) + 0.5) / static_cast<double>(view.Count());
        const int x = static_cast<int>(fraction * area.width());
        painter.setPen(QColor(255, 255, 0));
        painter.drawLine(x, 0, x, area.height() - 1);
    }
}

void CPreviewPlot::MoveCursorTo(std::size_t index) {
    if (points.empty())
        return;
    // Callers may pass an index past the end; it is held to the last point.
    cursor = std::min(index, points.size() - 1);
    emit CursorMoved(static_cast<qulonglong>(*cursor + 1), points[*cursor]);
    update();
}

void CPreviewPlot::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for a usual wheel notch. Less than that truncates to 0 and is left to
    // the parent widget.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || points.empty()) {
        event->ignore();
        return;
    }
    double factor = 1;
    // Notches multiply: two forward show 0.8 * 0.8 = 0.64 of the view, and two back undo it, apart
    // from rounding.
    for (int i = 0; i < std::abs(notches); ++i)
        factor *= notches > 0 ? kWheelZoom : 1 / kWheelZoom;
    const int x = AreaX(static_cast<int>(event->position().x()));
    SetView(ZoomAt(view, points.size(), x, PlotArea().width(), factor));
    event->accept();
}

void CPreviewPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !points.empty()) {
        dragFrom = AreaX(static_cast<int>(event->position().x()));
        dragTo = *dragFrom;
    }
}

void CPreviewPlot::mouseMoveEvent(QMouseEvent* event) {
    const int x = AreaX(static_cast<int>(event->position().x()));
    if (dragFrom) {
        dragTo = x;
        update();
    }
    if (!points.empty())
        MoveCursorTo(PointAtPixel(view, x, PlotArea().width()));
}

void CPreviewPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragFrom)
        return;
    // Kept before the reset, which ends the drag so that the next repaint draws no band.
    const int from = *dragFrom;
    const int to = AreaX(static_cast<int>(event->position().x()));
    dragFrom.reset();
    // A click without a drag only places the cursor.
    if (std::abs(to - from) >= 3)
        SetView(ZoomToPixels(view, points.size(), from, to, PlotArea().width()));
    else
        update();
}

void CPreviewPlot::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    // Qt sends this event in place of the second press, so the release that follows finds no drag
    // and does nothing.
    dragFrom.reset();
    ShowAll();
}

void CPreviewPlot::keyPressEvent(QKeyEvent* event) {
    if (points.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int width = PlotArea().width();
    // The keys zoom around the cursor when it is in view, otherwise around the middle of the plot.
    const int centre = cursor && *cursor >= view.first && *cursor <= view.last
                           ? static_cast<int>(static_cast<double>(*cursor - view.first) * width /
                                              static_cast<double>(view.Count()))
                           : width / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the key works without Shift too.
    case Qt::Key_Equal:
        SetView(ZoomAt(view, points.size(), centre, width, 0.5));
        break;
    case Qt::Key_Minus:
        SetView(ZoomAt(view, points.size(), centre, width, 2.0));
        break;
    case Qt::Key_Home:
        ShowAll();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // A step of one pixel column's worth of points.
        const std::size_t step = std::max<std::size_t>(1, view.Count() / std::max(1, width));
        std::size_t at = cursor.value_or(view.first);
        // The index is unsigned, so subtracting more than it holds would wrap to a huge number.
        if (event->key() == Qt::Key_Left)
            at = at > step ? at - step : 0;
        else
            at += step;
        MoveCursorTo(at);
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CPreviewPlot::resizeEvent(QResizeEvent* event) {
    // The lines are in pixels and fit only the size they were made for.
    Invalidate();
    QWidget::resizeEvent(event);
}
