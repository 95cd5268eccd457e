#include "controls/Bevel.h"

#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

void DrawBevel(QPainter& painter, const QRect& r, const QColor& topLeft,
               const QColor& bottomRight) {
    // Corners in the exclusive convention (right = left + width), so that a
    // bevel drawn on a rectangle and a fill of the rectangle shrunk by one
    // pixel meet without a gap.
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
