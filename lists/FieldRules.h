// The rules the list panels share for their edit fields and spin arrows.
//
// Number fields (lengths and current entries) hold a decimal integer, read
// by LeadingInteger16. Typing never changes the list by itself: a field is
// applied when it is left (CEditField::Left) and before every arrow of a
// spin, and a number outside the field's range is refused by showing the
// stored value again. Name fields keep a name of at most 12 characters
// whole while it is typed (a longer one counts as its first 8) and cut it
// to 8 when the field is left.
//
// CListPanelDlg wires them for the length and current-entry fields of every
// list panel.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "controls/SpinArrows.h"

class QLineEdit;
class QObject;

// The field's number by the reading rule.
int16_t FieldNumber(const QLineEdit& field);
// Shows a number as a decimal integer.
void ShowFieldNumber(QLineEdit& field, int value);
// Stores the field's number in `stored` when it lies in minimum..maximum
// and returns true; otherwise shows `stored` again and returns false.
bool ApplyNumberField(QLineEdit& field, int minimum, int maximum, int16_t& stored);

// The name a field's text gives while it is typed, and on leaving the field.
QString NameWhileTyping(const QString& text);
QString NameOnLeaving(const QString& text);

// Calls `handler` with every code the spin reports, `context` living; an
// arrow (LineUp or LineDown) first runs `applyFirst`, when it is given, so
// that a number typed and not yet applied counts before the step.
void ConnectSpin(CSpinArrows* spin, QObject* context, std::function<void()> applyFirst,
                 std::function<void(SpinCode)> handler);

// What a length arrow did: whether it raised the length (else it lowered it
// or changed nothing), and whether the current entry, left past the new
// length, was held to it.
struct LengthStep {
    bool raised = false;
    bool currentHeld = false;
};

// A length arrow: LineUp raises `length` by one while it lies in
// fewest..most-1, LineDown lowers it by one while it lies in fewest+1..most;
// a step that leaves `current` past the length holds it to the length. Other
// codes change nothing.
LengthStep StepLength(SpinCode code, int fewest, int most, int16_t& length, int16_t& current);

// A current-entry arrow: LineUp raises `current` by one while it lies in
// 1..length-1, LineDown lowers it by one while it lies in 2..length. Other
// codes change nothing.
void StepCurrent(SpinCode code, int16_t length, int16_t& current);
