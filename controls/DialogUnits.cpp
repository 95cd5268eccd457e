#include "controls/DialogUnits.h"

#include <QFontMetrics>

namespace {

// Windows' MulDiv: a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

} // namespace

QFont DialogFont() {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFont(QStringLiteral("Sans Serif")).defaultFamily());
    font.setPointSize(8);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX = (width / 26 + 1) / 2;
    baseY = metrics.height();
}

int DialogUnits::X(int dlu) const {
    return MulDiv(dlu, baseX, 4);
}

int DialogUnits::Y(int dlu) const {
    return MulDiv(dlu, baseY, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}
