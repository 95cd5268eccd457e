#include "panels/MainLogos.h"

QPixmap ProductLogo() {
    return QPixmap(QStringLiteral(":/panels/images/product-logo.bmp"));
}

QPixmap BusLogo() {
    return QPixmap(QStringLiteral(":/panels/images/bus-logo.bmp"));
}
