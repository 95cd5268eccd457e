// A picture: the pixmap copied unscaled to the control's top-left corner and
// clipped by the control; with `fit`, a picture larger than the control is
// scaled down, keeping its proportions, so that all of it shows.
#pragma once

#include <QPixmap>
#include <QWidget>

class CBitmapStatic : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapStatic(QPixmap picture, QWidget* parent = nullptr);

    QPixmap picture;
    bool fit = false;

    // What paint draws: the picture, or its scaled-down copy under `fit`.
    QPixmap Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
