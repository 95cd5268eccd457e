#include "panels/PanelDlg.h"

#include <QMainWindow>

#include "panels/Panel.h"

CPanelDlg::CPanelDlg(QWidget* frameArea, CPanel& ownerPanel, int widthDlu, int heightDlu)
    : QWidget(frameArea), owner(ownerPanel), dlu(DialogFont()) {
    setFont(DialogFont());
    setFixedSize(dlu.X(widthDlu), dlu.Y(heightDlu));
    move(0, 0);
    FitFrame();
}

AppState& CPanelDlg::App() const {
    return owner.app;
}

void CPanelDlg::FitFrame() {
    QWidget* frame = window();
    QWidget* client = parentWidget();
    if (frame == this || client == nullptr)
        return;
    const QPoint topLeft = frame->pos();
    // What the frame adds around its client area. For a main window that is
    // the menu bar, whose height is taken for the new width (a narrow bar
    // wraps). Measuring frame size minus client size instead would read a
    // stale client size while the frame is still hidden and unlaid.
    QSize extra(0, 0);
    if (auto* main = qobject_cast<QMainWindow*>(frame); main && client == main->centralWidget()) {
        if (QWidget* menu = main->menuWidget(); menu && !menu->isHidden()) {
            // The same measure the main window's layout applies.
            int h = menu->heightForWidth(qMax(width(), menu->minimumWidth()));
            if (h < 0)
                h = menu->sizeHint().height();
            extra.setHeight(qBound(menu->minimumHeight(), h, menu->maximumHeight()));
        }
    } else if (client != frame) {
        extra = frame->size() - client->size();
    }
    if (client != frame)
        client->setFixedSize(size());
    frame->setFixedSize(size() + extra);
    frame->move(topLeft);
}
