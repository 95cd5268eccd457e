#include "controls/DialogUnits.h"

#include <QFontMetrics>
#include <QHash>

namespace {

// Windows' MulDiv: a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

struct Bases {
    int x, y;
};

} // namespace

QFont DialogFont() {
    // The family the font configuration gives for "Sans Serif", asked once:
    // every dialog and panel is built with this font.
    static const QString family = QFont(QStringLiteral("Sans Serif")).defaultFamily();
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(family);
    font.setPointSize(8);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    // Measured once for each font: the measurement loads the metrics of 52
    // glyphs, and every dialog and panel built with the font needs the same
    // two numbers.
    static QHash<QString, Bases> measured;
    const QString key = font.key();
    auto known = measured.constFind(key);
    if (known == measured.cend()) {
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        known = measured.insert(key, Bases{(width / 26 + 1) / 2, metrics.height()});
    }
    baseX = known->x;
    baseY = known->y;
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
