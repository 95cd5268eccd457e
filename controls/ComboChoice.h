// The one way a panel connects a combo box to its handler. The handler runs
// only for an operator's choice that changes what the combo box shows:
// re-choosing the item already shown sends nothing, and the mouse wheel over
// a combo box turns it only while it has the keyboard focus (a wheel turned
// to scroll past the panel changes no setting).
//
// The program selects items with ShowComboIndex (SelectComboCode uses it), so
// that the helper always knows which item is shown; a plain setCurrentIndex
// would leave it thinking the old item is shown.
#pragma once

#include <QComboBox>
#include <QObject>

class CComboChoice : public QObject {
    Q_OBJECT
public:
    // The helper of `combo`, made on first use; a child of the combo box.
    static CComboChoice* Of(QComboBox* combo);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The item the combo box shows, as the program or the operator last set it.
    int shown = -1;
    // While `chosen` is being handled: the item shown before the choice.
    int shownBeforeChoice = -1;

signals:
    // The operator chose another item than the one shown.
    void chosen(int index);

private:
    explicit CComboChoice(QComboBox* combo);
    void OnActivated(int index);

    QComboBox* combo;
};

// Calls `handler`(index) for each operator choice that changes the item shown.
template <class Receiver>
void ConnectChoice(QComboBox* combo, Receiver* receiver, void (Receiver::*handler)(int)) {
    QObject::connect(CComboChoice::Of(combo), &CComboChoice::chosen, receiver, handler);
}

// Selects the item at `index` (-1: none) as the program's own selection.
void ShowComboIndex(QComboBox* combo, int index);
