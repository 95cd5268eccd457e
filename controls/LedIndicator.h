// A round lamp: a raised ring with a disc of the lamp color in its middle,
// drawn in the largest square that fits the control. A screen reader meets it
// as an indicator with its accessible name and, as its description, the
// meaning of the color it shows.
#pragma once

#include <QColor>
#include <QHash>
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

    // What the lamp says in the color it shows, for a screen reader.
    QString Meaning() const;

    QColor lampColor;
    QColor background;
    // The meaning of each color (as 0xRRGGBB) its panel shows; a color not
    // listed means what the accessible description says.
    QHash<QRgb, QString> meanings;

protected:
    void paintEvent(QPaintEvent* event) override;
};
