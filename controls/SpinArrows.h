// A small vertical scroll bar used as spin arrows: an up arrow above a down
// arrow and nothing between them. It reports each arrow press and the end of
// the press as separate events, as a scroll bar does: a press on an arrow
// reports LineUp or LineDown at once and again, after a pause, as long as the
// button is held on that arrow; letting go reports EndScroll. The Up and Down
// keys do the same while the control has the focus. A press that ends
// without a release reaching the control (a modal window opened meanwhile,
// the control hidden or disabled) still ends with one EndScroll. A release
// that arrives while the handler of a press is still running (it waits for
// the instrument) ends the press once that handler returns, so one click
// steps once however long the handler takes.
#pragma once

#include <QTimer>
#include <QWidget>

enum class SpinCode { LineUp, LineDown, EndScroll };

class CSpinArrows : public QWidget {
    Q_OBJECT
public:
    explicit CSpinArrows(QWidget* parent = nullptr);

    // The arrow under a point of the control: the upper half is the up
    // arrow, the lower half the down arrow.
    SpinCode ArrowAt(const QPoint& point) const;
    // The arrow held down now, or EndScroll when none is.
    SpinCode Held() const { return held; }

    // The pause before a held arrow repeats, and the repeat period.
    int repeatDelayMs = 400;
    int repeatIntervalMs = 50;

signals:
    void Scrolled(SpinCode code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Press(SpinCode arrow);
    void Repeat();
    // Reports EndScroll once for the press in progress, if there is one.
    void Finish();
    // A modal window has taken the pointer or the keys since the press.
    bool PressLost() const;
    // Reports `code` to the handlers; false when the control went with them.
    // A release that came meanwhile then ends the press.
    bool Report(SpinCode code);
    // A release, now or once the handler under way returns.
    void Release();

    QTimer repeatTimer;
    SpinCode held = SpinCode::EndScroll;
    bool pointerOnArrow = false;
    bool keyHeld = false;
    bool blocked = false;
    // A handler of a press or repeat is running, and a release came in it.
    bool reporting = false;
    bool releasedWhileReporting = false;
};
