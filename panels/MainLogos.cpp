#include "panels/MainLogos.h"

QPixmap ProductLogo() {
    return QPixmap(QStringLiteral(":/panels/images/product-logo.png"));
}

QPixmap BusLogo() {
    return QPixmap(QStringLiteral(":/panels/images/bus-logo.png"));
}
