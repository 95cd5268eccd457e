/*
 * Overwrites selected colors in a copy of the application's current palette and installs the copy,
 * so roles not named here keep their values.
 */
#include "app/DialogColors.h"

#include <QApplication>
#include <QPalette>

void ApplyDialogColors(QApplication& application) {
    QPalette palette = application.palette();
    const QColor grey(192, 192, 192);
    const QColor black(0, 0, 0);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, grey);
        palette.setColor(group, QPalette::Button, grey);
        palette.setColor(group, QPalette::WindowText, black);
        palette.setColor(group, QPalette::ButtonText, black);
        palette.setColor(group, QPalette::Text, black);
    }
    // Only the backgrounds change for disabled controls; their text keeps the palette's own color
    // and can still look different from enabled text.
    palette.setColor(QPalette::Disabled, QPalette::Window, grey);
    palette.setColor(QPalette::Disabled, QPalette::Button, grey);
    application.setPalette(palette);
}
