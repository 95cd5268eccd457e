// The import window's preview: every point of the prepared waveform, each
// pixel column drawn from its lowest to its highest point. The wheel zooms
// around the point under the mouse, a drag zooms to the dragged span, a
// double-click (or Home) shows everything again; + and - zoom from the
// keyboard, the arrow keys move the cursor. The point under the cursor is
// reported as its number (from 1) and value.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "waveforms/PreviewMath.h"

class CPreviewPlot final : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewPlot(QWidget* parent = nullptr);

    // Shows these points, all of them.
    void SetPoints(std::vector<double> points);
    const std::vector<double>& Points() const { return points; }

    PreviewView View() const { return view; }
    void SetView(const PreviewView& v);
    void ShowAll();

    // The area the points are drawn in, inside the frame.
    QRect PlotArea() const;
    // The lines of the current picture (what paintEvent draws), for tests
    // and the benchmark.
    const std::vector<PreviewLine>& Lines();

    QSize sizeHint() const override { return {480, 200}; }

signals:
    // The point under the cursor: its number (from 1) and value.
    void CursorMoved(qulonglong number, double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Invalidate() { linesValid = false; }
    void MoveCursorTo(std::size_t index);
    int AreaX(int widgetX) const { return widgetX - PlotArea().left(); }

    std::vector<double> points;
    PreviewView view;
    PreviewRange range;
    std::vector<PreviewLine> lines;
    bool linesValid = false;
    std::optional<int> dragFrom; // area x of a drag's start
    int dragTo = 0;
    std::optional<std::size_t> cursor;
};
