// The keyboard's way through a dialog laid out from a table of positions:
// rows from top to bottom, each row from left to right, whatever order the
// controls were made in.
#pragma once

class QWidget;

// Orders the focus chain of the direct children of `dialog` that take the
// focus by Tab. A control whose top lies below a row's first control's by at
// most half the smaller of their heights belongs to that row.
void SortTabOrder(QWidget* dialog);

// Sorts the chain each time `dialog` is shown, when its controls are built
// and placed.
void SortTabOrderWhenShown(QWidget* dialog);
