#include "app/ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

QPixmap ProgramIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The tile, with a light rim.
    painter.setPen(QPen(QColor(224, 224, 224), s / 16.0));
    painter.setBrush(QColor(0, 96, 112));
    painter.drawRoundedRect(QRectF(s / 32, s / 32, s - s / 16, s - s / 16), s / 6, s / 6);
    // A grid line along the middle.
    painter.setPen(QPen(QColor(64, 160, 176), s / 32.0));
    painter.drawLine(QPointF(s * 0.14, s * 0.5), QPointF(s * 0.86, s * 0.5));
    // A stepped, arbitrary waveform below, in amber.
    QPainterPath steps;
    const qreal levels[] = {0.62, 0.78, 0.70, 0.86, 0.66, 0.80};
    const qreal step = s * 0.72 / 6;
    steps.moveTo(s * 0.14, s * levels[0]);
    for (int i = 0; i < 6; ++i) {
        steps.lineTo(s * 0.14 + step * i, s * levels[i]);
        steps.lineTo(s * 0.14 + step * (i + 1), s * levels[i]);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 192, 0), s / 20.0));
    painter.drawPath(steps);
    // One sine period above, in bright green.
    QPainterPath sine;
    const int points = 48;
    for (int i = 0; i <= points; ++i) {
        const qreal t = static_cast<qreal>(i) / points;
        const QPointF p(s * (0.14 + 0.72 * t),
                        s * (0.36 - 0.2 * std::sin(2 * std::numbers::pi * t)));
        i == 0 ? sine.moveTo(p) : sine.lineTo(p);
    }
    painter.setPen(QPen(QColor(0, 255, 96), s / 14.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(sine);
    return pixmap;
}

namespace {

// Draws the icon at whatever size is asked for, when it is asked for: start-up
// does not pay for pictures that nobody shows.
class CProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        painter->drawPixmap(rect.topLeft(), ProgramIconPixmap(side));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return ProgramIconPixmap(qMax(1, qMin(size.width(), size.height())));
    }
    QIconEngine* clone() const override { return new CProgramIconEngine; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32),
                QSize(48, 48), QSize(64, 64), QSize(128, 128)};
    }
};

} // namespace

QIcon ProgramIcon() {
    return QIcon(new CProgramIconEngine);
}
