/*
 * Painting runs in a fixed order: bevel and background when framed, then the text in the font that
 * PaintFont picks. ShownText measures with that same font and the same two-pixel inset as
 * paintEvent, so what it elides is fitted to the area it is drawn in. SetText and
 * ExchangeEdgeColors change stored state and schedule a repaint, which reads that state afresh.
 */
#include "controls/ColorStatic.h"

#include <QPainter>

#include "controls/Bevel.h"
#include "controls/PanelColor.h"

CColorStatic::CColorStatic(const QColor& back, const QColor& fore, const QColor& topLeft,
                           const QColor& bottomRight, bool withFrame, std::optional<QFont> font,
                           QWidget* source, QWidget* parent)
    : QWidget(parent), background(back), textColor(fore), topLeftEdge(topLeft),
      bottomRightEdge(bottomRight), frame(withFrame), explicitFont(std::move(font)),
      fontSource(source) {}

CColorStatic* CColorStatic::CreateSunken(const QColor& back, const QColor& fore, QWidget* parent) {
    return new CColorStatic(back, fore, GetPanelColor(2), GetPanelColor(3), true, std::nullopt,
                            nullptr, parent);
}

CColorStatic* CColorStatic::CreateRaised(const QColor& back, QWidget* parent) {
    CColorStatic* box = CreateSunken(back, GetPanelColor(1), parent);
    box->ExchangeEdgeColors();
    return box;
}

void CColorStatic::SetText(const QString& newText) {
    if (newText == text)
        return;
    text = newText;
    update();
}

QFont CColorStatic::PaintFont() const {
    // Later assignments win, so the order of these steps is the priority. The fontSource pointer
    // is followed at each call, so that window must live as long as this box paints.
    QFont font = this->font();
    if (fontSource)
        font = fontSource->font();
    if (explicitFont)
        font = *explicitFont;
    return font;
}

QString CColorStatic::ShownText() const {
    // A box 100 pixels wide leaves 96 for the text.
    const int width = rect().adjusted(2, 2, -2, -2).width();
    const QFontMetrics metrics(PaintFont());
    if (elide == Qt::ElideNone || metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, elide, width);
}

void CColorStatic::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect r = rect().adjusted(2, 2, -2, -2);
    if (frame) {
        DrawBevel(painter, r, topLeftEdge, bottomRightEdge);
        painter.fillRect(r.adjusted(1, 1, -1, -1), background);
    }
    // An empty text still leaves the frame and background painted.
    if (text.isEmpty())
        return;
    const QFont font = PaintFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString shown = ShownText();
    const QSize size(metrics.horizontalAdvance(shown), metrics.height());
    const QPoint origin = CentredOrigin(r, size, r.topLeft());
    // The text rectangle below grows with a wide text, so this clip is what cuts it at the box.
    painter.setClipRect(r);
    painter.setPen(textColor);
    painter.drawText(QRect(origin, size.expandedTo(r.size())), Qt::AlignLeft | Qt::AlignTop, shown);
}
