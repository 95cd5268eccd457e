// A picture: the pixmap copied unscaled to the control's top-left corner and
// clipped by the control.
#pragma once

#include <QPixmap>
#include <QWidget>

class CBitmapStatic : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapStatic(QPixmap picture, QWidget* parent = nullptr);

    QPixmap picture;

protected:
    void paintEvent(QPaintEvent* event) override;
};
