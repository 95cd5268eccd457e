// The bevel drawn with filled rectangles against the same bevel stroked as
// two 2-pixel polylines, the picture the controls have always shown.
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <gtest/gtest.h>

#include "controls/Bevel.h"
#include "controls/PanelColor.h"

namespace {

// The reference: the two polylines through the corners in the exclusive
// convention, as the controls drew them before.
void StrokedBevel(QPainter& painter, const QRect& r, const QColor& topLeft,
                  const QColor& bottomRight) {
    const QPoint bl(r.x(), r.y() + r.height());
    const QPoint tl(r.x(), r.y());
    const QPoint tr(r.x() + r.width(), r.y());
    const QPoint br(r.x() + r.width(), r.y() + r.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(topLeft, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPolyline(QPolygon({bl, tl, tr}));
    painter.setPen(QPen(bottomRight, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPolyline(QPolygon({tr, br, bl}));
    painter.restore();
}

// A canvas with a pattern under the bevel, so that a pixel painted where
// the stroke leaves the background, or blended twice, shows.
QImage Canvas() {
    QImage image(48, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(200, 190, 180) : qRgb(20, 40, 60));
    return image;
}

// The first pixel where the two pictures differ, as "x,y", or empty.
std::string FirstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return {};
}

TEST(BevelTest, FilledRectanglesPaintThePictureOfTheStrokedBevel) {
    // The controls' rectangles (button, static and toggle read-outs, spin
    // arrows) and the degenerate ones a control smaller than its bevel gives.
    const QRect rects[] = {
        QRect(1, 1, 38, 18), QRect(2, 2, 43, 20), QRect(4, 4, 9, 30),    QRect(5, 3, 2, 2),
        QRect(5, 5, 1, 1),   QRect(5, 5, 1, 7),   QRect(5, 5, 7, 1),     QRect(5, 5, 0, 0),
        QRect(5, 5, 0, 6),   QRect(5, 5, 6, 0),   QRect(9, 9, -1, 4),    QRect(9, 9, 4, -1),
        QRect(9, 9, -3, -3), QRect(0, 0, 48, 40), QRect(-3, -2, 20, 10),
    };
    const struct {
        const char* name;
        QColor topLeft, bottomRight;
    } edges[] = {
        {"sunken", GetPanelColor(2), GetPanelColor(3)},
        {"raised", GetPanelColor(3), GetPanelColor(2)},
        {"translucent", QColor(255, 0, 0, 128), QColor(0, 0, 255, 100)},
    };
    for (const auto& e : edges) {
        for (const QRect& r : rects) {
            QImage stroked = Canvas();
            QImage filled = Canvas();
            {
                QPainter painter(&stroked);
                StrokedBevel(painter, r, e.topLeft, e.bottomRight);
            }
            {
                QPainter painter(&filled);
                DrawBevel(painter, r, e.topLeft, e.bottomRight);
            }
            EXPECT_EQ(FirstDifference(stroked, filled), "")
                << e.name << " bevel on " << r.x() << "," << r.y() << " " << r.width() << "x"
                << r.height();
        }
    }
}

} // namespace
