// The two pictures of the Main panel's header, drawn in code: the product
// logo (103 x 24 pixels) and the bus logo (77 x 41 pixels).
#pragma once

#include <QPixmap>

QPixmap DrawProductLogo();
QPixmap DrawBusLogo();
