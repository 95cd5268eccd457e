/*
 * Formats numbers into the button's caption and, on request, runs a modal number dialog on that
 * caption and takes the result back. The caption is the working copy of the value: the Edit
 * methods seed their dialog from it. ShowExact additionally pairs a real number with its caption,
 * which lets EditReal return the unrounded number. Ranges should be set before a value is shown,
 * because setting one does not reformat the caption.
 */
#include "controls/ValueButton.h"

#include <cstdio>

#include "controls/IntDlg.h"
#include "controls/PanelColor.h"
#include "controls/RealDlg.h"

CValueButton* CValueButton::CreateSunken(QWidget* parent) {
    return new CValueButton(GetPanelColor(4), GetPanelColor(0), GetPanelColor(2), GetPanelColor(3),
                            std::nullopt, parent);
}

template <class T> T CValueButton::Clamp(T value, T minimum, T maximum) {
    // With minimum 10 and maximum 0, a value of 5 first drops to 0 and then rises to 10.
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

void CValueButton::SetSetting(const QString& name, const QString& unit) {
    settingName = name;
    settingUnit = unit;
    setAccessibleName(name);
    // A new unit changes the spoken description even though the caption stays the same.
    CaptionChanged();
}

void CValueButton::CaptionChanged() {
    QString value = Text();
    if (!value.trimmed().isEmpty() && !settingUnit.isEmpty()) {
        // "1.5 k" and "5 " carry the blank before the unit; "0.00" and
        // integers do not.
        if (!value.endsWith(QLatin1Char(' ')) && !value.contains(QLatin1Char(' ')))
            value += QLatin1Char(' ');
        value += settingUnit;
    }
    setAccessibleDescription(value.trimmed());
}

bool CValueButton::SetRealRange(double minimum, double maximum) {
    realMinimum = minimum;
    realMaximum = maximum;
    return true;
}

bool CValueButton::SetIntRange(int32_t minimum, int32_t maximum) {
    intMinimum = minimum;
    intMaximum = maximum;
    return true;
}

void CValueButton::ShowExact(double value, const QString& caption) {
    SetText(caption);
    exactValue = value;
    // Read back after SetText, so that EditReal later compares the button's own text with itself.
    exactCaption = Text();
    known = true;
}

// With a range of 0 to 10, SetReal(12) shows 10 but keeps 12 as the exact value.
bool CValueButton::SetReal(double value) {
    // The same text that the real number dialog's FormatValue gives, without
    // building a dialog for it.
    ShowExact(value, CRealDlg::Format(Clamp(value, realMinimum, realMaximum)));
    return true;
}

bool CValueButton::ShowReal(double value) {
    ShowExact(value, CRealDlg::Format(value));
    return true;
}

bool CValueButton::SetInt(int32_t value) {
    // The longest 32-bit value, -2147483648, needs 11 characters and the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    SetText(QString::fromLatin1(text));
    known = true;
    return true;
}

void CValueButton::SetUnknown() {
    SetText(QString::fromLatin1(kUnknownCaption));
    exactValue.reset();
    exactCaption.clear();
    known = false;
}

bool CValueButton::EditReal(double& value) {
    entered = false;
    CRealDlg dialog(window());
    dialog.SetSetting(settingName, settingUnit);
    dialog.SetRange(realMinimum, realMaximum);
    dialog.SetValueFromText(Text());
    if (dialog.exec() != QDialog::Accepted) {
        SetText(Text());
        return false;
    }
    if (dialog.Untouched() && !known) {
        SetText(Text());
        return false;
    }
    // The caption must still match, since SetInt changes it without clearing exactValue.
    if (dialog.Untouched() && exactValue && Text() == exactCaption) {
        value = *exactValue;
        SetText(Text());
        entered = true;
        return true;
    }
    value = Clamp(dialog.GetValue(), realMinimum, realMaximum);
    dialog.SetValue(value);
    // The caption comes from the clamped number, not from the typed text.
    ShowExact(value, dialog.FormatValue());
    entered = true;
    return true;
}

bool CValueButton::EditInt(int32_t& value) {
    entered = false;
    CIntDlg dialog(window());
    dialog.SetSetting(settingName, settingUnit);
    dialog.SetRange(intMinimum, intMaximum);
    dialog.SetValueFromText(Text());
    if (dialog.exec() != QDialog::Accepted || (dialog.Untouched() && !known)) {
        SetText(Text());
        return false;
    }
    // No exact value is kept for integers, so even an untouched one is clamped here.
    value = Clamp(dialog.GetValue(), intMinimum, intMaximum);
    SetInt(value);
    entered = true;
    return true;
}
