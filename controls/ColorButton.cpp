/*
 * Paints a button in layers, bevel first, then background, focus frame and caption. SetText stores
 * a new caption, schedules that paint and then lets a subclass react through CaptionChanged.
 */
#include "controls/ColorButton.h"

#include <QPainter>

#include "controls/Bevel.h"

CColorButton::CColorButton(const QColor& back, const QColor& fore, const QColor& topLeft,
                           const QColor& bottomRight, std::optional<QFont> font, QWidget* parent)
    : QAbstractButton(parent), background(back), textColor(fore), topLeftEdge(topLeft),
      bottomRightEdge(bottomRight), captionFont(std::move(font)) {}

void CColorButton::SetText(const QString& caption) {
    // Refreshes set every caption again, mostly to the text already shown;
    // only a new text is worth a repaint.
    if (caption == text())
        return;
    setText(caption);
    update();
    CaptionChanged();
}

void CColorButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The bevel's strokes reach one pixel outside r: at width 100, r spans columns 1 to 98, the
    // strokes cover 0-1 and 98-99, and the fill gets 2 to 97.
    QRect r = rect().adjusted(1, 1, -1, -1);
    DrawBevel(painter, r, topLeftEdge, bottomRightEdge);
    r.adjust(1, 1, -1, -1);
    painter.fillRect(r, background);

    DrawFocusFrame(painter, *this, r.adjusted(1, 1, -1, -1), background);

    const QString caption = text();
    if (caption.isEmpty())
        return;
    const QFont font =
        captionFont ? *captionFont : (parentWidget() ? parentWidget()->font() : this->font());
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(caption), metrics.height());
    const QPoint origin = CentredOrigin(r, size, QPoint(0, 0));
    // A caption too large for r starts at the widget's own edge, so this clip keeps it off the
    // bevel.
    painter.setClipRect(r);
    painter.setPen(textColor);
    painter.drawText(QRect(origin, size.expandedTo(r.size())), Qt::AlignLeft | Qt::AlignTop,
                     caption);
}
