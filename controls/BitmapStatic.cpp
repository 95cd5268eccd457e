#include "controls/BitmapStatic.h"

#include <QPainter>

CBitmapStatic::CBitmapStatic(QPixmap pixmap, QWidget* parent)
    : QWidget(parent), picture(std::move(pixmap)) {}

void CBitmapStatic::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}
