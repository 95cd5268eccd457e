// The modal dialog that asks for an integer. It shows the permitted range and
// offers the current value selected for overtyping. It takes a decimal
// integer, optionally followed by the setting's unit; other text is refused
// with its reason. A value outside the range is taken, and the dialog says
// before OK what it sets; the asking button clamps it.
#pragma once

#include <cstdint>

#include "controls/NumberDlg.h"

class CIntDlg : public CNumberDlg {
    Q_OBJECT
public:
    explicit CIntDlg(QWidget* owner = nullptr);

    void SetRange(int32_t minimum, int32_t maximum);
    void SetValueFromText(const QString& text) { value = ReadInteger(text); }
    int32_t GetValue() const { return value; }

    // Leading white space, an optional sign, then digits up to the first
    // non-digit; no digits give 0. Numbers beyond the 32-bit range are held
    // at its nearer end.
    static int32_t ReadInteger(const QString& text);

    int32_t value = 0;
    int32_t rangeMinimum = -32768;
    int32_t rangeMaximum = 32767;

protected:
    QString RangeText() const override;
    QString EntryText() const override { return QString::number(value); }
    void ReadEntry(const QString& text) override { value = Clamp(ReadInteger(text)); }
    Verdict Judge(const QString& text) const override;

private:
    int32_t Clamp(int32_t v) const;
};
