#include "controls/LedIndicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include "controls/PanelColor.h"

namespace {

// The lamp as an indicator whose description follows its color.
class CLedAccessible : public QAccessibleWidget {
public:
    explicit CLedAccessible(QWidget* lamp) : QAccessibleWidget(lamp, QAccessible::Indicator) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            const QString meaning = static_cast<const CLedIndicator*>(widget())->Meaning();
            if (!meaning.isEmpty())
                return meaning;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* LedAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("CLedIndicator") && object && object->isWidgetType())
        return new CLedAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

CLedIndicator::CLedIndicator(const QColor& lamp, const QColor& back, QWidget* parent)
    : QWidget(parent), lampColor(lamp), background(back) {
    static const bool installed = (QAccessible::installFactory(LedAccessible), true);
    (void)installed;
}

QString CLedIndicator::Meaning() const {
    return meanings.value(lampColor.rgb() & 0xFFFFFF);
}

QRect CLedIndicator::RingRect(const QRect& r) {
    const int side = std::min(r.width(), r.height());
    return QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
}

QRect CLedIndicator::LampRect(const QRect& ring) {
    const int inset = ring.width() / 5;
    return ring.adjusted(inset, inset, -inset, -inset);
}

void CLedIndicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
    const QRect ring = RingRect(rect());
    // Ellipses are given by their bounding box; Qt's outline covers the box
    // one pixel wider than its rectangle, so draw it one pixel smaller.
    const QRect outline = ring.adjusted(0, 0, -1, -1);
    painter.setPen(ButtonHighlightColor());
    painter.setBrush(ButtonFaceColor());
    painter.drawEllipse(outline);
    // The lower-left half of the ring in shadow, from 225 degrees
    // anti-clockwise through the bottom to 45 degrees, so the ring looks
    // raised.
    painter.setPen(ButtonShadowColor());
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(outline, 225 * 16, 180 * 16);
    painter.setPen(ButtonFaceColor());
    painter.setBrush(lampColor);
    painter.drawEllipse(LampRect(ring).adjusted(0, 0, -1, -1));
}
