/*
 * Paints a pixmap that Shown picks afresh at each paint, so no scaled copy is kept.
 */
#include "controls/BitmapStatic.h"

#include <QPainter>

CBitmapStatic::CBitmapStatic(QPixmap pixmap, QWidget* parent)
    : QWidget(parent), picture(std::move(pixmap)) {}

void CBitmapStatic::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, Shown());
}

QPixmap CBitmapStatic::Shown() const {
    if (!fit || picture.isNull() || (picture.width() <= width() && picture.height() <= height()))
        return picture;
    // A 400 x 200 picture in a 100 x 100 control becomes 100 x 50.
    return picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
