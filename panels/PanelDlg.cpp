#include "panels/PanelDlg.h"

#include <QMainWindow>

CPanelDlg::CPanelDlg(QWidget* frameArea, CPanel* ownerPanel, int widthDlu, int heightDlu)
    : QWidget(frameArea), owner(ownerPanel), dlu(DialogFont()) {
    setFont(DialogFont());
    setFixedSize(dlu.X(widthDlu), dlu.Y(heightDlu));
}

void CPanelDlg::FitFrame() {
    QWidget* frame = window();
    if (frame == this)
        return;
    const QPoint topLeft = frame->pos();
    // The frame's client area is its central widget; the difference between
    // the frame and that area (menu bar, margins) is kept.
    QWidget* client = parentWidget();
    const QSize extra = frame->size() - client->size();
    client->setFixedSize(size());
    frame->setFixedSize(size() + extra);
    frame->move(topLeft);
}
