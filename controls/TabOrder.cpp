/*
 * Rebuilds the focus chain of a dialog from where its controls stand. SortTabOrder collects the
 * direct children that Tab can reach, sorts them by y, cuts that list into rows, sorts each row by
 * x and links neighbours in the result. SortTabOrderWhenShown attaches a filter object that runs
 * this at each Show event.
 */
#include "controls/TabOrder.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

class CTabOrderOnShow : public QObject {
public:
    explicit CTabOrderOnShow(QWidget* dialog) : QObject(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter sees the event before the dialog does, so controls made in the dialog's own
        // showEvent come too late for this sort.
        if (event->type() == QEvent::Show && watched == parent())
            SortTabOrder(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void SortTabOrder(QWidget* dialog) {
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isWindow())
            controls.push_back(w);
    }
    if (controls.size() < 2)
        return;
    // Top to bottom first (stable, so that controls in one place keep the
    // order they were made in), then cut into rows.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    std::vector<QWidget*> ordered;
    ordered.reserve(controls.size());
    for (std::size_t first = 0; first < controls.size();) {
        const QWidget* head = controls[first];
        std::size_t end = first + 1;
        while (end < controls.size()) {
            const QWidget* w = controls[end];
            // Measured from the row's first control, not the previous one, so small offsets cannot
            // add up. Heights of 20 and 14 allow 7: tops at 10 and 17 share a row, 10 and 18 do
            // not.
            const int tolerance = std::min(head->height(), w->height()) / 2;
            if (w->y() - head->y() > tolerance)
                break;
            ++end;
        }
        std::vector<QWidget*> row(controls.begin() + static_cast<std::ptrdiff_t>(first),
                                  controls.begin() + static_cast<std::ptrdiff_t>(end));
        std::stable_sort(row.begin(), row.end(),
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        ordered.insert(ordered.end(), row.begin(), row.end());
        first = end;
    }
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i], ordered[i + 1]);
}

void SortTabOrderWhenShown(QWidget* dialog) {
    new CTabOrderOnShow(dialog);
}
