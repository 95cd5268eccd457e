// The two pictures of the Main panel's header: the product logo (103 x 24
// pixels) and the bus logo (77 x 41 pixels). They are BMP files built into
// the program (panels/images, drawn by tools/logos).
#pragma once

#include <QPixmap>

QPixmap ProductLogo();
QPixmap BusLogo();
