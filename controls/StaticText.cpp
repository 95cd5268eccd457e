/*
 * Creates a top-aligned label and, when its size hint is wider than the given rectangle, widens
 * that before placing it.
 */
#include "controls/StaticText.h"

QLabel* CreateStaticText(QWidget* parent, const QString& text, Qt::Alignment alignment,
                         const QRect& rect) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment | Qt::AlignTop);
    QRect r = rect;
    // For centred text, 3 missing pixels split into 1 on the left and 2 on the right.
    const int missing = label->sizeHint().width() - r.width();
    if (missing > 0) {
        if (alignment & Qt::AlignRight)
            r.setLeft(r.left() - missing);
        else if (alignment & Qt::AlignHCenter)
            r.adjust(-missing / 2, 0, missing - missing / 2, 0);
        else
            r.setRight(r.right() + missing);
    }
    label->setGeometry(r);
    return label;
}
