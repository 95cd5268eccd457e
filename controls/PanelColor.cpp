#include "controls/PanelColor.h"

#include <QGuiApplication>
#include <QPalette>

QColor ButtonShadowColour() {
    return QGuiApplication::palette().color(QPalette::Dark);
}

QColor ButtonHighlightColour() {
    return QGuiApplication::palette().color(QPalette::Light);
}

QColor ButtonFaceColour() {
    return QGuiApplication::palette().color(QPalette::Button);
}

QColor GetPanelColor(int index) {
    switch (index) {
    case 1:
        return QColor(0, 0, 0);
    case 2:
        return ButtonShadowColour();
    case 3:
        return ButtonHighlightColour();
    case 4:
        return QColor(64, 64, 64);
    case 5:
        return QColor(128, 128, 128);
    case 6:
        return QColor(192, 192, 192);
    case 7:
        return ButtonFaceColour();
    case 8:
        return QColor(0, 128, 128);
    default:
        return QColor(255, 255, 255);
    }
}
