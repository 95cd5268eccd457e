// Start-up timing support: when KVX7720_EXIT_AFTER_FIRST_PAINT is set, the
// program prints "first-paint loaded=<ns> painted=<ns>" on stdout once the
// given widget has painted (the times on CLOCK_MONOTONIC: libraries loaded,
// and painted) and then quits, so that a script can time the start-up of the whole
// process. Start-up message boxes are answered with OK meanwhile.
#pragma once

class QWidget;

namespace FirstPaintProbe {

bool Requested();
// Presses OK on every message box that opens until the first paint.
void AnswerMessageBoxes();
// Prints and quits the event loop right after `widget` first painted.
void QuitAfterFirstPaint(QWidget* widget);

} // namespace FirstPaintProbe
