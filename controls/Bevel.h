// Drawing shared by the custom controls: the two-colour bevel and the
// placement of a centred caption.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;
class QWidget;

// Draws a 2-pixel bevel along `r`: from the bottom-left corner up to the
// top-left and on to the top-right corner in `topLeft`, then down to the
// bottom-right and back to the bottom-left corner in `bottomRight`. The
// highlight colour on top and left looks raised, the shadow colour sunken.
void DrawBevel(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);

// Draws the platform style's keyboard-focus frame inside `r` of `control`
// when the control has the focus (the style decides whether it shows, for
// instance only once the keyboard has moved the focus).
void DrawFocusFrame(QPainter& painter, const QWidget& control, const QRect& r,
                    const QColor& background);

// Top-left corner of a caption of `text` size centred in `r`. Along an axis
// on which the caption does not fit it starts at `fallback` (the control's
// own edge for buttons, the rectangle's edge for statics).
QPoint CentredOrigin(const QRect& r, const QSize& text, const QPoint& fallback);
