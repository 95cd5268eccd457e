// The toolkit's static text, placed at its rectangle from a dialog's table.
// The platform's dialog font can be wider than the one the tables were laid
// out for; a text that would not fit grows away from its anchored edge (a
// right-aligned text to the left, a left-aligned one to the right, a centred
// one both ways) instead of being cut off.
#pragma once

#include <QLabel>
#include <QRect>

QLabel* CreateStaticText(QWidget* parent, const QString& text, Qt::Alignment alignment,
                         const QRect& rect);
