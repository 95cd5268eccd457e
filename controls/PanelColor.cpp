/*
 * Turns a small integer into a color: indexes 2, 3 and 7 go through the application palette, the
 * others give fixed RGB values.
 */
#include "controls/PanelColor.h"

#include <QGuiApplication>
#include <QPalette>

// Nothing is cached: the palette is read at each call, so a changed palette takes effect at the
// next one.
QColor ButtonShadowColor() {
    return QGuiApplication::palette().color(QPalette::Dark);
}

QColor ButtonHighlightColor() {
    return QGuiApplication::palette().color(QPalette::Light);
}

QColor ButtonFaceColor() {
    return QGuiApplication::palette().color(QPalette::Button);
}

QColor GetPanelColor(int index) {
    switch (index) {
    case 1:
        return QColor(0, 0, 0);
    case 2:
        return ButtonShadowColor();
    case 3:
        return ButtonHighlightColor();
    case 4:
        return QColor(64, 64, 64);
    case 5:
        return QColor(128, 128, 128);
    case 6:
        return QColor(192, 192, 192);
    case 7:
        return ButtonFaceColor();
    case 8:
        return QColor(0, 128, 128);
    default:
        return QColor(255, 255, 255);
    }
}
