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
// A panel wires them like this:
//
//     connect(lengthField, &CEditField::Left, this, [this] { ApplyLength(); });
//     ConnectSpin(lengthSpin, this, [this] { ApplyLength(); ApplyCurrent(); },
//                 [this](SpinCode code) { OnLengthSpin(code); });
//
//     void ApplyLength() { ApplyNumberField(*lengthField, 4, 100, list.length); }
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
