// A value read-out: a CColorButton that shows one number and, when its panel
// asks, runs the number entry dialog and shows the result. The button keeps
// the value only as its caption; the panel keeps the number wherever it
// needs it. Values are clamped into the button's range; the number dialog
// refuses text that is no number.
//
// The button remembers the exact value behind a caption that SetReal made, so
// that OK on the untouched text of the number dialog gives that value back
// unrounded and unclamped: confirming without editing changes nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "controls/ColorButton.h"

class CValueButton : public CColorButton {
    Q_OBJECT
public:
    using CColorButton::CColorButton;

    // The panels' value buttons: dark grey with white digits, sunken.
    static CValueButton* CreateSunken(QWidget* parent);

    // The setting the button shows and its unit ("Start Freq", "Hz"). The
    // number dialog's title names them, and the unit may follow a typed
    // number there. For a screen reader the setting is the button's
    // accessible name and the caption with the unit ("1.5 kHz") its
    // description.
    void SetSetting(const QString& name, const QString& unit = QString());
    QString SettingName() const { return settingName; }
    QString SettingUnit() const { return settingUnit; }

    bool SetRealRange(double minimum, double maximum);
    bool SetIntRange(int32_t minimum, int32_t maximum);

    // Shows the value clamped into the real range (first to at most the
    // maximum, then to at least the minimum, so an inverted range shows
    // the minimum) in engineering notation, and remembers `value` itself.
    bool SetReal(double value);
    // Shows the value itself, whatever the range: a value held elsewhere (a
    // list's point) that the range, which limits entry only, must not hide.
    bool ShowReal(double value);
    // Shows the value printed as a decimal integer, without clamping.
    bool SetInt(int32_t value);
    // Shows that the value is not known (it could not be read): the caption
    // kUnknownCaption. Until a value is shown again, OK on the number dialog's
    // untouched text gives no value (EditReal and EditInt return false), so
    // that nothing is sent for a value nobody chose.
    void SetUnknown();
    bool Known() const { return known; }
    static constexpr const char* kUnknownCaption = "?";

    // Asks the operator for a new value in the number entry dialog, opened
    // with the caption as its value. A button whose value is not known gives
    // nothing for OK on the untouched text. On OK the clamped value is stored in
    // `value`, shown and true returned; on Cancel the caption stays and
    // false is returned (`value` untouched). OK on the offered text, unedited,
    // gives the exact value that SetReal was given for the caption (or the
    // value an earlier EditReal confirmed) and leaves the caption as it is.
    bool EditReal(double& value);
    bool EditInt(int32_t& value);
    // The last EditReal or EditInt gave a value (false after Cancel, or
    // when no number dialog ran since the flag was cleared).
    bool entered = false;

    double realMinimum = -1e19;
    double realMaximum = 1e19;
    int32_t intMinimum = -32768;
    int32_t intMaximum = 32767;

    // The exact value behind the caption `exactCaption`; it counts only while
    // the caption is still that text.
    std::optional<double> exactValue;
    QString exactCaption;

protected:
    void CaptionChanged() override;

private:
    void ShowExact(double value, const QString& caption);
    // A value was shown since the button was made or last set unknown.
    bool known = false;
    template <class T> static T Clamp(T value, T minimum, T maximum);

    QString settingName;
    QString settingUnit;
};
