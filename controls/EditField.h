// A one-line edit field that reports when it loses the keyboard focus, as a
// field that applies its text on leaving needs: focus moved to another
// control or window, or the window deactivated. A context menu or a combo's
// drop-down opening over it is not leaving. Enter is not leaving either.
// Its text changes reach the panel through QLineEdit::textChanged, also
// when the panel itself sets the text.
#pragma once

#include <QLineEdit>

class CEditField : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditField(QWidget* parent = nullptr);

signals:
    void Left();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
