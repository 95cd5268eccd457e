/*
 * Paints the waveform plot and passes its settings on to a CWavePlotData, which keeps the state
 * and does the arithmetic. A setter changes that state and requests a repaint; paintEvent then has
 * the whole picture computed anew for the present size, so no pixel positions are kept between
 * paints. Small conversions at the top keep Qt's types out of the arithmetic.
 */
#include "lists/WavePlot.h"

#include <QPainter>
#include <QPen>

#include "controls/PanelColor.h"

namespace {

PlotColor ToPlot(const QColor& c) {
    return {c.red(), c.green(), c.blue()};
}

QColor ToQt(PlotColor c) {
    return QColor(c.red, c.green, c.blue);
}

QPoint ToQt(PlotPoint p) {
    return QPoint(p.x, p.y);
}

// Solid pens as lines of the given width. A one-pixel line covers both of
// its end points, so a stretch clipped onto an edge reaches its corner.
QPen SolidPen(PlotColor color, int width) {
    return QPen(ToQt(color), width, Qt::SolidLine, width > 1 ? Qt::FlatCap : Qt::SquareCap,
                Qt::MiterJoin);
}

} // namespace

CWavePlot::CWavePlot(QWidget* parent) : QAbstractButton(parent) {
    // It takes no keyboard focus: Enter in the window stays with "OK".
    setFocusPolicy(Qt::NoFocus);
}

void CWavePlot::SetAxes(double xMinimum, double xSpan, double yMinimum, double ySpan) {
    data.SetAxes(xMinimum, xSpan, yMinimum, ySpan);
    // update() only schedules a paint, so several setters called in a row normally cost one
    // repaint.
    update();
}

void CWavePlot::SetGrid(const QColor& color, double xGridStep, double xAxisPosition,
                        double yGridStep, double yAxisPosition) {
    data.SetGrid(ToPlot(color), xGridStep, xAxisPosition, yGridStep, yAxisPosition);
    update();
}

void CWavePlot::ShowTrace(int trace, bool show) {
    data.ShowTrace(trace, show);
    update();
}

bool CWavePlot::SetXData(int trace, std::span<const double> values) {
    const bool held = data.SetXData(trace, values);
    // Repaints after a failed copy too, since the slot is then empty and its old curve has to go.
    update();
    return held;
}

bool CWavePlot::SetYData(int trace, std::span<const double> values) {
    const bool held = data.SetYData(trace, values);
    update();
    return held;
}

WavePlotPicture CWavePlot::Picture() const {
    const QRect r = rect();
    // Adds width and height because QRect::right() and bottom() lie one pixel short of the
    // exclusive edges PlotRect wants: a control 200 wide gives right = 200, not 199.
    return data.Picture({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()},
                        ToPlot(GetPanelColor(2)), ToPlot(GetPanelColor(3)));
}

void CWavePlot::paintEvent(QPaintEvent*) {
    // The same picture whatever the button's pressed or focus state.
    const WavePlotPicture picture = Picture();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), Qt::black);
    // Drawing order matters from here on: the frame's black outlines go over its wide lines, and
    // the traces come last so that grid and axes do not cover them.
    for (const PlotLine& line : picture.frame) {
        painter.setPen(SolidPen(line.color, line.width));
        painter.drawLine(ToQt(line.from), ToQt(line.to));
    }

    const PlotScale& s = picture.scale;
    painter.setPen(SolidPen(picture.axisColor, 1));
    if (picture.verticalAxis)
        painter.drawLine(*picture.verticalAxis, s.bottom, *picture.verticalAxis, s.top);
    if (picture.horizontalAxis)
        painter.drawLine(s.left, *picture.horizontalAxis, s.right, *picture.horizontalAxis);
    painter.setPen(SolidPen(picture.gridColor, 1));
    for (int x : picture.verticalGrid)
        painter.drawLine(x, s.bottom, x, s.top);
    for (int y : picture.horizontalGrid)
        painter.drawLine(s.left, y, s.right, y);

    for (const WavePlotPicture::Trace& trace : picture.traces) {
        painter.setPen(SolidPen(trace.color, 1));
        QPoint at = ToQt(trace.path.start);
        for (const PlotStep& step : trace.path.steps) {
            const QPoint to = ToQt(step.to);
            if (step.draw)
                painter.drawLine(at, to);
            // Moves on even when nothing was drawn, so the next line starts at the right point. A
            // trace of one point has no steps and paints nothing.
            at = to;
        }
    }
}
