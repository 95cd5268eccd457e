// The modal dialog that asks for a real number. It shows the permitted
// range, offers the current value selected for overtyping, and reads the
// typed text with its SI prefix letter and the setting's unit ("2.5 MHz",
// "10m", "5 K"). Text that is no number, or a number followed by anything
// else, is refused with its reason; a number outside the range is clamped
// into it, and the dialog says so before OK. A comma between digits that
// stands where the decimal point would is read as the point ("1,5" is 1.5);
// only typed text is read so, never a file or a reply.
#pragma once

#include "controls/NumberDlg.h"

class CRealDlg : public CNumberDlg {
    Q_OBJECT
public:
    explicit CRealDlg(QWidget* owner = nullptr);

    // Set the range before the value: parsing clamps with it.
    void SetRange(double minimum, double maximum);
    void SetValueFromText(const QString& text);
    void SetValue(double v) { value = v; }
    double GetValue() const { return value; }
    // The value in engineering notation.
    QString FormatValue() const { return Format(value); }

    static QString Format(double value);
    // The value in engineering notation followed by `unit`: "4 V",
    // "1.5 MHz"; without a unit the bare number ("4").
    static QString WithUnit(double value, const QString& unit);
    // printf's "%G" in the "C" locale.
    static QString FormatG(double value);

    double value = 0.0;
    double rangeMinimum = -1e19;
    double rangeMaximum = 1e19;

protected:
    QString RangeText() const override;
    QString EntryText() const override { return FormatValue(); }
    void ReadEntry(const QString& text) override;
    Verdict Judge(const QString& text) const override;

private:
    // Into the range as the asking button clamps: first to at most the
    // maximum, then to at least the minimum.
    double Clamp(double v) const;
};
