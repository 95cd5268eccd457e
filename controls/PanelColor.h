// The panels' palette: every color that a panel or a control paints with
// comes from this one table, so that the whole program keeps one look.
#pragma once

#include <QColor>

// 0 white, 1 black, 2 button shadow, 3 button highlight, 4 dark grey
// (64, 64, 64), 5 grey (128, 128, 128), 6 light grey (192, 192, 192),
// 7 button face, 8 dark cyan (0, 128, 128); any other index gives white.
QColor GetPanelColor(int index);

// The platform's button colors, read from the application palette.
QColor ButtonShadowColor();
QColor ButtonHighlightColor();
QColor ButtonFaceColor();
