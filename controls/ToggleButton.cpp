#include "controls/ToggleButton.h"

#include <QPainter>

#include "controls/Bevel.h"
#include "controls/PanelColor.h"

namespace {
const ToggleValueMap kIdentityMap;
}

CToggleButton::CToggleButton(const QString& c0, const QString& c1, QWidget* parent)
    : QAbstractButton(parent), caption0(c0), caption1(c1) {
    setText(caption0);
    DescribeState();
}

void CToggleButton::DescribeState() {
    // The caption, which a screen reader gives as the name, is the state;
    // the description adds what a click does.
    setAccessibleDescription(
        tr("%1; a click switches to %2").arg(Caption(), state ? caption0 : caption1));
}

void CToggleButton::SetState(int newState) {
    newState = newState ? 1 : 0;
    if (newState == state)
        return;
    state = newState;
    setText(Caption());
    update();
    DescribeState();
}

int CToggleButton::StateValue() const {
    const ToggleValueMap& map = valueMap ? *valueMap : kIdentityMap;
    return static_cast<int>(state ? map.value1 : map.value0);
}

// QAbstractButton calls this for every completed click (mouse release inside
// the button, the space bar, click()) right before it emits clicked(). The
// second press of a double-click reaches the button as a press too, so it
// completes a second click.
void CToggleButton::nextCheckState() {
    SetState(1 - state);
}

void CToggleButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor face = ButtonFaceColor();
    QRect r = rect();
    painter.fillRect(r, face);
    painter.setPen(QColor(0, 0, 0));
    painter.drawRect(r.adjusted(0, 0, -1, -1));

    r.adjust(2, 2, -2, -2);
    if (state == 0)
        DrawBevel(painter, r, ButtonHighlightColor(), ButtonShadowColor());
    else
        DrawBevel(painter, r, ButtonShadowColor(), ButtonHighlightColor());

    r.adjust(1, 1, -1, -1);
    const QString caption = Caption();
    const QFont font = parentWidget() ? parentWidget()->font() : this->font();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(caption), metrics.height());
    painter.setClipRect(r);
    if (isEnabled()) {
        const QPoint origin = CentredOrigin(r, size, QPoint(0, 0));
        painter.setPen(QColor(0, 0, 0));
        painter.drawText(QRect(origin, size.expandedTo(r.size())), Qt::AlignLeft | Qt::AlignTop,
                         caption);
    } else {
        // Greyed, centred across and at the top of the rectangle.
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop, caption);
    }
    DrawFocusFrame(painter, *this, r, face);
}

void ShowToggleValue(CToggleButton& toggle, double value) {
    const ToggleValueMap& map = toggle.GetValueMap() ? *toggle.GetValueMap() : kIdentityMap;
    toggle.SetState(value > (map.value0 + map.value1) / 2 ? 1 : 0);
}
