// Dialog-unit layout. Every dialog is placed from its table of positions in
// dialog units through this helper, which converts them to pixels from the
// dialog font the way Windows does: baseX is the average width of the
// letters A..Z and a..z, baseY the font's line height; x pixels = x * baseX / 4
// and y pixels = y * baseY / 8, rounded.
#pragma once

#include <QFont>
#include <QRect>

// The platform's default sans-serif font at 8 points.
QFont DialogFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font = DialogFont());

    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int width, int height) const;

    int baseX = 0;
    int baseY = 0;
};
