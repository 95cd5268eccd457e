// The waveform window on the real widgets under the offscreen platform:
// what ShowSegment puts into the plot and the labels, what leaves them as
// they were, how the window hides, and the plot's pixels.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "settings/InstrumentSettings.h"
#include "controls/DialogUnits.h"
#include "controls/PanelColor.h"
#include "lists/WaveDlg.h"
#include "lists/WavePlot.h"

namespace {

constexpr PlotColor kYellow{255, 255, 0};
constexpr PlotColor kDarkGreen{0, 127, 0};

InstrumentSettings Segment(const std::vector<double>& points) {
    InstrumentSettings s;
    s.segmentList.length = static_cast<int16_t>(points.size());
    std::copy(points.begin(), points.end(), s.segmentList.values.begin());
    return s;
}

QString LabelText(const CWaveDlg& dialog, const char* name) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

std::vector<int> XPixels(const PlotScale& s, std::vector<double> xs) {
    std::vector<int> pixels;
    for (double x : xs)
        pixels.push_back(PlotPixel(s.Px(x)));
    return pixels;
}

std::vector<int> YPixels(const PlotScale& s, std::vector<double> ys) {
    std::vector<int> pixels;
    for (double y : ys)
        pixels.push_back(PlotPixel(s.Py(y)));
    return pixels;
}

std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<double> Range(double from, double to, double step = 1) {
    std::vector<double> v;
    for (double x = from; x <= to + 1e-9; x += step)
        v.push_back(x);
    return v;
}

TEST(WaveDlg, CreatedHiddenAndEmptyOkAndTheCloseBoxOnlyHideIt) {
    CWaveDlg dialog;
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    for (const char* name : {"yMaximum", "yMinimum", "xMinimum", "xMaximum"})
        EXPECT_EQ(LabelText(dialog, name), QString()) << name;
    const DialogUnits dlu;
    EXPECT_EQ(dialog.size(), QSize(dlu.X(180), dlu.Y(187)));
    EXPECT_EQ(dialog.findChild<CWavePlot*>("plot")->geometry(), dlu.Rect(35, 5, 140, 150));

    // Before any segment: grey axes along the left and bottom, no curve.
    const WavePlotPicture initial = dialog.findChild<CWavePlot*>("plot")->Picture();
    EXPECT_EQ(initial.axisColor, (PlotColor{127, 127, 127}));
    EXPECT_EQ(initial.verticalAxis, initial.scale.left);
    EXPECT_EQ(initial.horizontalAxis, initial.scale.bottom);
    EXPECT_TRUE(initial.traces.empty());

    dialog.ShowSegment(Segment({0, 1, 0, -1}));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The window does not block the panels.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* ok = dialog.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());

    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    // Still there, still showing the segment.
    dialog.show();
    EXPECT_EQ(LabelText(dialog, "xMaximum"), QStringLiteral("4"));
    EXPECT_EQ(dialog.findChild<CWavePlot*>("plot")->Picture().traces.size(), 1u);
}

struct ShowCase {
    const char* name;
    std::vector<double> points;
    const char *yMaximum, *yMinimum, *xMaximum;
    std::vector<double> verticalGrid;   // x values
    std::vector<double> horizontalGrid; // volts
};

void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowSegmentTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowSegmentTest, PlotsTheListWithItsGridAndLabels) {
    const ShowCase& c = GetParam();
    CWaveDlg dialog;
    dialog.ShowSegment(Segment(c.points));

    EXPECT_EQ(LabelText(dialog, "yMaximum"), QString::fromLatin1(c.yMaximum));
    EXPECT_EQ(LabelText(dialog, "yMinimum"), QString::fromLatin1(c.yMinimum));
    EXPECT_EQ(LabelText(dialog, "xMinimum"), QStringLiteral("1"));
    EXPECT_EQ(LabelText(dialog, "xMaximum"), QString::fromLatin1(c.xMaximum));

    const WavePlotPicture p = dialog.findChild<CWavePlot*>("plot")->Picture();
    const PlotScale& s = p.scale;
    EXPECT_EQ(p.gridColor, (PlotColor{0, 255, 0}));
    EXPECT_EQ(p.axisColor, kDarkGreen);
    // Axes along the left and bottom edges of the data area.
    EXPECT_EQ(p.verticalAxis, s.left);
    EXPECT_EQ(p.horizontalAxis, s.bottom);
    EXPECT_EQ(Sorted(p.verticalGrid), XPixels(s, c.verticalGrid));
    EXPECT_EQ(Sorted(p.horizontalGrid), Sorted(YPixels(s, c.horizontalGrid)));

    // One yellow curve through every point, across the full width.
    ASSERT_EQ(p.traces.size(), 1u);
    const auto& trace = p.traces[0];
    EXPECT_EQ(trace.color, kYellow);
    ASSERT_EQ(trace.path.steps.size(), c.points.size() - 1);
    EXPECT_EQ(trace.path.start, (PlotPoint{s.left, PlotPixel(s.Py(c.points[0]))}));
    EXPECT_EQ(trace.path.steps.back().to.x, s.right - 1);
    for (size_t j = 1; j < c.points.size(); ++j) {
        const PlotStep& step = trace.path.steps[j - 1];
        EXPECT_TRUE(step.draw) << "point " << j + 1;
        EXPECT_EQ(step.to.y, PlotPixel(s.Py(c.points[j]))) << "point " << j + 1;
        EXPECT_GE(step.to.y, s.top);
        EXPECT_LE(step.to.y, s.bottom);
    }
}

std::vector<double> Sine(int n, double amplitude) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(amplitude * std::sin(2 * M_PI * i / n));
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ShowSegmentTest,
    ::testing::Values(
        // Lines at x = 2, 3 and 4; a 2-volt span has no horizontal ones.
        ShowCase{"ZigZag", {0, 1, 0, -1}, "1", "-1", "4", {2, 3, 4}, {}},
        // A line every 2 volts above the bottom edge.
        ShowCase{"TenVoltsEachWay", Range(-10, 10), "10", "-10", "21", Range(2, 21),
                 Range(-8, 10, 2)},
        // A line at every point number.
        ShowCase{"HundredPoints", Sine(100, 2.5), "2.5", "-2.5", "100", Range(2, 100), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveDlg, HundredPointsDrawGridLinesAboutTwoPixelsApart) {
    CWaveDlg dialog;
    dialog.ShowSegment(Segment(Sine(100, 1)));
    std::vector<int> lines = Sorted(dialog.findChild<CWavePlot*>("plot")->Picture().verticalGrid);
    ASSERT_EQ(lines.size(), 99u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_GE(lines[i] - lines[i - 1], 1);
        EXPECT_LE(lines[i] - lines[i - 1], 3);
    }
}

TEST(WaveDlg, ListsThatPlotNothingLeaveTheWindowAsItWas) {
    CWaveDlg dialog;
    dialog.ShowSegment(Segment({0, 1, 0, -1}));
    const QImage before = dialog.findChild<CWavePlot*>("plot")->grab().toImage();

    InstrumentSettings none = Segment({0, 1, 0, -1});
    none.segmentList.length = 0;
    InstrumentSettings negative = none;
    negative.segmentList.length = -3;
    for (const InstrumentSettings& s : {Segment({7}), none, negative}) {
        dialog.ShowSegment(s);
        EXPECT_EQ(LabelText(dialog, "yMaximum"), QStringLiteral("1"));
        EXPECT_EQ(LabelText(dialog, "yMinimum"), QStringLiteral("-1"));
        EXPECT_EQ(LabelText(dialog, "xMaximum"), QStringLiteral("4"));
        EXPECT_EQ(dialog.findChild<CWavePlot*>("plot")->grab().toImage(), before)
            << s.segmentList.length << " points";
    }
}

// A flat list after an 8-point square: the square is gone and the flat line
// runs across the middle of the data area, between labels around its value.
TEST(WaveDlg, AFlatListReplacesTheCurveWithItsLine) {
    CWaveDlg dialog;
    dialog.ShowSegment(Segment({1, 1, 1, 1, -1, -1, -1, -1}));
    dialog.ShowSegment(Segment({2, 2, 2, 2}));
    EXPECT_EQ(LabelText(dialog, "yMaximum"), QStringLiteral("4"));
    EXPECT_EQ(LabelText(dialog, "yMinimum"), QStringLiteral("0"));
    EXPECT_EQ(LabelText(dialog, "xMaximum"), QStringLiteral("4"));
    const PlotScale s = dialog.findChild<CWavePlot*>("plot")->Picture().scale;
    const QImage image = dialog.findChild<CWavePlot*>("plot")->grab().toImage().convertToFormat(
        QImage::Format_RGB32);
    const int middle = PlotPixel(s.Py(2));
    ASSERT_GT(middle, s.top + 10);
    ASSERT_LT(middle, s.bottom - 10);
    auto yellowRows = [&](int x) {
        std::vector<int> rows;
        for (int y = s.top; y <= s.bottom; ++y)
            if (image.pixelColor(x, y) == QColor(255, 255, 0))
                rows.push_back(y);
        return rows;
    };
    // Every column of the area holds yellow on the line's row and nowhere
    // else: no stretch of the square is left.
    for (int x = s.left + 1; x < s.right; ++x)
        EXPECT_EQ(yellowRows(x), std::vector<int>{middle}) << "x " << x;
}

// The operator resizes the window: the plot takes the size, its curve spans
// it, and the last point number stays under its right end.
TEST(WaveDlg, ThePlotFollowsTheWindowsSize) {
    CWaveDlg dialog;
    dialog.ShowSegment(Segment({0, 1, 0, -1}));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* plot = dialog.findChild<CWavePlot*>("plot");
    const QSize opened = dialog.size();
    const QSize plotOpened = plot->size();
    for (const QSize change : {QSize(200, 120), QSize(40, 0), QSize(-30, -20)}) {
        dialog.resize(opened + change);
        QCoreApplication::processEvents();
        ASSERT_EQ(dialog.size(), opened + change);
        EXPECT_EQ(plot->size(), plotOpened + change) << change.width() << "x" << change.height();
        const PlotScale s = plot->Picture().scale;
        EXPECT_GT(s.right, plot->width() * 3 / 4);
        EXPECT_GT(s.bottom, plot->height() * 3 / 4);
        const QLabel* xMaximum = dialog.findChild<QLabel*>(QStringLiteral("xMaximum"));
        EXPECT_NEAR(xMaximum->geometry().right(), plot->geometry().right(), 30);
        EXPECT_GT(xMaximum->geometry().top(), plot->geometry().bottom());
        const auto* ok = dialog.findChild<QPushButton*>();
        EXPECT_TRUE(dialog.rect().contains(ok->geometry()));
    }
}

// The window opens beside the frame, covering none of its panel, and its
// caption names the segment.
TEST(WaveDlg, OpensBesideItsOwnerAndNamesTheSegment) {
    QMainWindow owner;
    owner.setCentralWidget(new QWidget);
    owner.resize(240, 240);
    owner.move(40, 40);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    CWaveDlg dialog(&owner);
    InstrumentSettings s = Segment({0, 1, 0, -1});
    s.segmentName = "WAVE1";
    dialog.ShowSegment(s);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Segment WAVE1"));
    EXPECT_FALSE(dialog.frameGeometry().intersects(owner.frameGeometry()));
    EXPECT_GT(dialog.frameGeometry().left(), owner.frameGeometry().right());
}

TEST(WaveDlg, ALengthBeyondTheListReadsNoFurtherThanItsLastPoint) {
    InstrumentSettings s;
    for (int i = 0; i < kListCapacity; ++i)
        s.segmentList.values[static_cast<size_t>(i)] = i % 2;
    s.segmentList.length = kListCapacity + 50;
    CWaveDlg dialog;
    dialog.ShowSegment(s);
    EXPECT_EQ(LabelText(dialog, "xMaximum"), QStringLiteral("100"));
    const WavePlotPicture p = dialog.findChild<CWavePlot*>("plot")->Picture();
    ASSERT_EQ(p.traces.size(), 1u);
    EXPECT_EQ(p.traces[0].path.steps.size(), static_cast<size_t>(kListCapacity - 1));
}

// The plot painted into an image: x from 0 to 10 with grid lines every 2,
// y from -1 to 1 with grid lines every 0.5 volts, and a curve that leaves
// the area over its top between x = 4 and x = 6.
class PlotPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        plot.resize(200, 160);
        plot.SetAxes(0, 10, -1, 2);
        plot.ShowTrace(1, true);
        plot.SetGrid(QColor(0, 255, 0), 2, 0, 0.5, -1);
        plot.SetXData(1, xs);
        plot.SetYData(1, ys);
        picture = plot.Picture();
        image = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(200, 160));
    }

    QColor At(int x, int y) const { return image.pixelColor(x, y); }
    static bool IsYellow(const QColor& c) { return c == QColor(255, 255, 0); }

    const std::vector<double> xs{0, 2, 4, 6, 8, 10};
    const std::vector<double> ys{0, 0.5, 3, 3, 0.5, -0.5};
    QWidget window; // before the plot, which may be put into it
    CWavePlot plot;
    WavePlotPicture picture;
    QImage image;
};

TEST_F(PlotPixelsTest, YellowCurveOverGridAndAxesClippedToTheDataArea) {
    const PlotScale& s = picture.scale;
    ASSERT_EQ(s.left, 6);
    ASSERT_EQ(s.right, 194);
    ASSERT_EQ(s.top, 6);
    ASSERT_EQ(s.bottom, 154);

    // The curve passes through its points inside the area.
    for (size_t j : {0u, 1u, 4u, 5u}) {
        const int x = std::min(PlotPixel(s.Px(xs[j])), s.right);
        const int y = PlotPixel(s.Py(ys[j]));
        EXPECT_TRUE(IsYellow(At(x, y))) << "point " << j << " at " << x << "," << y;
    }
    // Leaving over the top, it reaches the top edge where it left and where
    // it came back, and is not drawn along the edge in between.
    const int out = PlotPixel(s.Px(4));
    const int back = PlotPixel(s.Px(6));
    EXPECT_TRUE(IsYellow(At(out, s.top)));
    EXPECT_TRUE(IsYellow(At(back, s.top)));
    for (int x = out + 2; x <= back - 2; ++x)
        EXPECT_FALSE(IsYellow(At(x, s.top))) << "x " << x;
    // Nothing yellow outside the data area.
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x < s.left || x > s.right || y < s.top || y > s.bottom) && IsYellow(At(x, y)))
                ++outside;
    EXPECT_EQ(outside, 0);

    // Green grid lines: a column at x = 8 and the row at 0 volts, away from
    // the curve; the dark green axes on the left and bottom edges; black
    // between them.
    const int grid8 = PlotPixel(s.Px(8));
    const int row0 = PlotPixel(s.Py(0));
    EXPECT_EQ(At(grid8, PlotPixel(s.Py(-0.9))), QColor(0, 255, 0));
    EXPECT_EQ(At(PlotPixel(s.Px(1)), row0), QColor(0, 255, 0));
    EXPECT_EQ(At(s.left, PlotPixel(s.Py(-0.2))), QColor(0, 127, 0));
    EXPECT_EQ(At(PlotPixel(s.Px(9)), s.bottom), QColor(0, 127, 0));
    EXPECT_EQ(At(PlotPixel(s.Px(9)), PlotPixel(s.Py(-0.9))), QColor(0, 0, 0));

    // The sunken frame: shadow on the left, highlight on the right, black
    // at the very edge.
    EXPECT_EQ(At(2, 80).rgb(), GetPanelColor(2).rgb());
    EXPECT_EQ(At(197, 80).rgb(), GetPanelColor(3).rgb());
    EXPECT_EQ(At(0, 80), QColor(0, 0, 0));
}

TEST_F(PlotPixelsTest, PressingAndReleasingThePlotChangesNothing) {
    window.resize(240, 200);
    plot.setParent(&window);
    plot.move(20, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shown = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, image);
    QTest::mousePress(&plot, Qt::LeftButton);
    EXPECT_EQ(plot.grab().toImage().convertToFormat(QImage::Format_RGB32), image);
    QTest::mouseRelease(&plot, Qt::LeftButton);
    QTest::mouseDClick(&plot, Qt::LeftButton);
    EXPECT_EQ(plot.grab().toImage().convertToFormat(QImage::Format_RGB32), image);
}

} // namespace
