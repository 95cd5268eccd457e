// The modal dialog that asks for a real number. It shows the permitted
// range, offers the current value selected for overtyping, and reads the
// typed text with its SI prefix letter. It refuses nothing: text that is no
// number gives 0, and a number followed by anything (a prefix letter, a
// unit, a blank) is clamped into the range. A comma between digits that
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
    // printf's "%G" in the "C" locale.
    static QString FormatG(double value);

    double value = 0.0;
    double rangeMinimum = -1e19;
    double rangeMaximum = 1e19;

protected:
    QString RangeText() const override;
    QString EntryText() const override { return FormatValue(); }
    void ReadEntry(const QString& text) override;
};
