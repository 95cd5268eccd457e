/*
 * Paints the two header pictures at run time, so no image files are needed. Each function fills a
 * fixed-size pixmap with the teal background, then paints plate, drawing and text over it in that
 * order, since later strokes cover earlier ones. Both take their fonts from one helper and return
 * the finished pixmap by value.
 */
#include "panels/MainLogos.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel
// rectangles whatever the screen's resolution. No family is named; the style hint asks for a
// sans-serif one.
QFont LogoFont(int pixelSize, int weight) {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

QPixmap DrawProductLogo() {
    // A white plate with a sine stroke on its left and the model name.
    QPixmap pixmap(103, 24);
    // A new pixmap's contents are undefined, and the rounded plate leaves the corners bare, so the
    // whole area is filled first.
    pixmap.fill(QColor(0, 128, 128));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 240, 232));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 102, 23), 4, 4);

    QPainterPath wave;
    // Two cubic curves meet at the centre line, y = 12. Control points at y = 1 lift the crest
    // only to 0.25 * 12 + 0.75 * 1 = 3.75, and those at 23 lower the trough to 20.25, so the
    // stroke stays on the plate.
    wave.moveTo(4, 12);
    wave.cubicTo(8, 1, 11, 1, 14, 12);
    wave.cubicTo(17, 23, 20, 23, 24, 12);
    painter.setPen(QPen(QColor(200, 40, 40), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);

    painter.setPen(QColor(20, 40, 90));
    painter.setFont(LogoFont(13, QFont::Bold));
    // The text area starts at 27, clear of the wave's end at 24, and runs to the right edge: 27 +
    // 76 = 103.
    painter.drawText(QRect(27, 0, 76, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("kvx7720"));
    painter.setFont(LogoFont(7, QFont::Normal));
    painter.drawText(QRect(27, 14, 76, 9), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("ARB GENERATOR"));
    return pixmap;
}

QPixmap DrawBusLogo() {
    // A blue badge naming the bus, with a small plug drawn under the text.
    QPixmap pixmap(77, 41);
    pixmap.fill(QColor(0, 128, 128));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, 41);
    shade.setColorAt(0, QColor(60, 110, 200));
    shade.setColorAt(1, QColor(20, 50, 120));
    painter.setPen(QPen(QColor(230, 230, 230), 1));
    painter.setBrush(shade);
    // The half-pixel inset keeps the one-pixel outline whole: centred on 0.5 and 76.5, it covers 0
    // to 1 and 76 to 77 of the 77 columns.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 76, 40), 6, 6);

    painter.setPen(Qt::white);
    painter.setFont(LogoFont(14, QFont::Black));
    painter.drawText(QRect(0, 1, 77, 18), Qt::AlignCenter, QStringLiteral("VXI"));

    // The plug: a body with two pins and a cable.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 200, 60));
    // The body spans x 30 to 42, so the pins start at 42 and the cable ends at 30. Its bottom, at
    // y = 30, is where the lower caption's rectangle begins.
    painter.drawRoundedRect(QRectF(30, 21, 12, 9), 2, 2);
    painter.drawRect(QRectF(42, 22.5, 4, 2));
    painter.drawRect(QRectF(42, 26.5, 4, 2));
    painter.setPen(QPen(QColor(250, 200, 60), 2));
    painter.drawLine(QPointF(22, 25.5), QPointF(30, 25.5));

    painter.setPen(Qt::white);
    painter.setFont(LogoFont(7, QFont::Bold));
    painter.drawText(QRect(0, 30, 77, 10), Qt::AlignCenter, QStringLiteral("PANEL"));
    return pixmap;
}
