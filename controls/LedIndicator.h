// A round lamp: a raised ring with a disc of the lamp color in its middle,
// drawn in the largest square that fits the control.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

class CLedIndicator : public QWidget {
    Q_OBJECT
public:
    CLedIndicator(const QColor& lamp, const QColor& background, QWidget* parent = nullptr);

    // The ring: the largest square centred in `r`.
    static QRect RingRect(const QRect& r);
    // The lamp disc: the ring shrunk on every side by 20 % of its side.
    static QRect LampRect(const QRect& ring);

    QColor lampColor;
    QColor background;

protected:
    void paintEvent(QPaintEvent* event) override;
};
