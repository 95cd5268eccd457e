/*
 * Turns mouse and key input on two stacked arrows into Scrolled signals. Presses from either
 * source go through Press, which records the arrow in held and reports it; for the mouse a timer
 * then drives Repeat. Ending a press leads to Finish, which reports EndScroll once and puts held
 * back to EndScroll, the idle state. Since a handler may run an event loop or delete the control,
 * Report tracks nesting and tells its callers when they must not touch members any more.
 */
#include "controls/SpinArrows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "controls/Bevel.h"
#include "controls/PanelColor.h"

CSpinArrows::CSpinArrows(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    repeatTimer.setSingleShot(false);
    connect(&repeatTimer, &QTimer::timeout, this, &CSpinArrows::Repeat);
}

// The same split as in paintEvent: with a height of 21, rows 0 to 9 are up and 10 to 20 down.
// Points outside the control get an answer too, so mouseMoveEvent tests rect() first.
SpinCode CSpinArrows::ArrowAt(const QPoint& point) const {
    return point.y() < height() / 2 ? SpinCode::LineUp : SpinCode::LineDown;
}

bool CSpinArrows::PressLost() const {
    return blocked || !isVisible() || !isEnabled();
}

bool CSpinArrows::eventFilter(QObject* watched, QEvent* event) {
    // A modal window opening over this control's window takes the release
    // of a press in progress: the press ends once the handler returns.
    if (watched == window() && event->type() == QEvent::WindowBlocked &&
        held != SpinCode::EndScroll) {
        // Only a flag is set here, because the handler of the press may still be running; Press
        // and Repeat check it through PressLost after their Report returns.
        blocked = true;
        repeatTimer.stop();
    }
    return QWidget::eventFilter(watched, event);
}

bool CSpinArrows::Report(SpinCode code) {
    QPointer<CSpinArrows> alive(this);
    // A handler with its own event loop can let another press in, so calls can nest. Only the
    // outermost one clears the flags and acts on a release, when no handler is left running.
    const bool outer = !reporting;
    if (outer)
        releasedWhileReporting = false;
    reporting = true;
    emit Scrolled(code);
    if (!alive)
        return false;
    if (outer) {
        reporting = false;
        if (releasedWhileReporting) {
            releasedWhileReporting = false;
            Finish();
        }
    }
    return true;
}

void CSpinArrows::Release() {
    if (reporting && held != SpinCode::EndScroll) {
        releasedWhileReporting = true;
        return;
    }
    Finish();
}

void CSpinArrows::Press(SpinCode arrow) {
    held = arrow;
    pointerOnArrow = true;
    blocked = false;
    update();
    if (!Report(arrow))
        return;
    // The handler may have opened a modal window that took the release.
    if (PressLost()) {
        Finish();
        return;
    }
    // Report may have finished the press already, if the release came during the handler; starting
    // the timer then would leave it running with no arrow held.
    if (held != SpinCode::EndScroll && !keyHeld)
        repeatTimer.start(repeatDelayMs);
}

void CSpinArrows::Repeat() {
    if (held == SpinCode::EndScroll) {
        repeatTimer.stop();
        return;
    }
    if (PressLost()) {
        Finish();
        return;
    }
    // With the default settings the first timeout comes after 400 ms and the later ones every 50
    // ms.
    repeatTimer.setInterval(repeatIntervalMs);
    // Held off the arrow: no repeats until the pointer is back on it.
    if (!pointerOnArrow)
        return;
    // When Report gives false the object is gone, and && keeps PressLost from reading it.
    if (Report(held) && PressLost())
        Finish();
}

void CSpinArrows::Finish() {
    repeatTimer.stop();
    keyHeld = false;
    blocked = false;
    if (held == SpinCode::EndScroll)
        return;
    // Cleared before the signal, so that a handler that causes another Finish, by hiding the
    // control for instance, gets no second EndScroll.
    held = SpinCode::EndScroll;
    update();
    emit Scrolled(SpinCode::EndScroll);
}

void CSpinArrows::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || held != SpinCode::EndScroll) {
        event->ignore();
        return;
    }
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    Press(ArrowAt(event->position().toPoint()));
}

void CSpinArrows::mouseMoveEvent(QMouseEvent* event) {
    if (held == SpinCode::EndScroll || keyHeld)
        return;
    const QPoint p = event->position().toPoint();
    const bool on = rect().contains(p) && ArrowAt(p) == held;
    if (on != pointerOnArrow) {
        pointerOnArrow = on;
        update();
    }
}

void CSpinArrows::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || keyHeld) {
        event->ignore();
        return;
    }
    Release();
}

void CSpinArrows::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        QWidget::keyPressEvent(event);
        return;
    }
    const SpinCode arrow = key == Qt::Key_Up ? SpinCode::LineUp : SpinCode::LineDown;
    // The keyboard's own repeat gives the repeated presses.
    if (held != SpinCode::EndScroll && (!keyHeld || held != arrow))
        return;
    keyHeld = true;
    Press(arrow);
}

void CSpinArrows::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Auto-repeat can deliver releases between the repeated presses; taking them would end the
    // press with an EndScroll at each step.
    if (event->isAutoRepeat() || !keyHeld)
        return;
    Release();
}

void CSpinArrows::showEvent(QShowEvent* event) {
    // Qt moves a filter that is installed again instead of adding it twice, so repeated shows
    // leave one filter.
    window()->installEventFilter(this);
    QWidget::showEvent(event);
}

void CSpinArrows::hideEvent(QHideEvent* event) {
    Finish();
    QWidget::hideEvent(event);
}

void CSpinArrows::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        Finish();
    QWidget::changeEvent(event);
}

void CSpinArrows::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int half = height() / 2;
    const QRect upper(0, 0, width(), half);
    const QRect lower(0, half, width(), height() - half);
    const QColor arrowColor = isEnabled() ? GetPanelColor(1) : GetPanelColor(5);
    for (const SpinCode arrow : {SpinCode::LineUp, SpinCode::LineDown}) {
        const QRect r = arrow == SpinCode::LineUp ? upper : lower;
        const bool down = held == arrow && pointerOnArrow;
        painter.fillRect(r, GetPanelColor(7));
        DrawBevel(painter, r, down ? GetPanelColor(2) : GetPanelColor(3),
                  down ? GetPanelColor(3) : GetPanelColor(2));
        // A triangle a third as high as the arrow and twice as wide as high,
        // one pixel lower and further right while pressed.
        const int h = std::max(1, r.height() / 3);
        const QPoint centre = r.center() + (down ? QPoint(1, 1) : QPoint(0, 0));
        const int top = centre.y() - h / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(arrowColor);
        QPolygon triangle;
        if (arrow == SpinCode::LineUp)
            triangle << QPoint(centre.x(), top) << QPoint(centre.x() - h, top + h)
                     << QPoint(centre.x() + h, top + h);
        else
            triangle << QPoint(centre.x() - h, top) << QPoint(centre.x() + h, top)
                     << QPoint(centre.x(), top + h);
        painter.drawPolygon(triangle);
    }
    // The focus shows as a dotted outline around both arrows.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(GetPanelColor(1), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}
