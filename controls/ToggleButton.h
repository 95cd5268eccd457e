// A two-state push button that flips between its two captions on each
// click. The flip happens inside the button's own click handling, before
// the clicked signal reaches the panel, so the panel's handler always sees
// the new state; a double-click is two clicks and flips it twice. With the
// keyboard focus it shows the platform's focus frame around its caption.
// A screen reader hears the caption (the state) as its name, and in its
// description what a click switches to.
#pragma once

#include <QAbstractButton>
#include <QString>

#include "controls/ToggleValueMap.h"

class CToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    CToggleButton(const QString& caption0, const QString& caption1, QWidget* parent = nullptr);

    // Stores the state (0 or 1) and repaints when it changed.
    void SetState(int newState);
    int GetState() const { return state; }
    QString Caption() const { return state ? caption1 : caption0; }

    void SetValueMap(const ToggleValueMap* map) { valueMap = map; }
    const ToggleValueMap* GetValueMap() const { return valueMap; }
    // The map's value of the current state, truncated to an integer.
    int StateValue() const;

    const QString caption0;
    const QString caption1;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void DescribeState();

    int state = 0;
    const ToggleValueMap* valueMap = nullptr; // not owned
};

// State 1 when `value` is above the mean of the toggle's two mapped values,
// state 0 otherwise (so with the 0/1 maps exactly 0.5 gives state 0).
void ShowToggleValue(CToggleButton& toggle, double value);
