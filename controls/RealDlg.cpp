/*
 * Fills in what the base dialog leaves open for real numbers: the layout, the range line, the
 * offered text, the verdict and the final reading. Judge runs on each change of the entry, and
 * ReadEntry on OK once Judge has accepted the text. Both send the text through the same comma
 * step, parser and clamp, so the value stored is the one the verdict described. The number formats
 * and the parsing itself are left to Engineering.
 */
#include "controls/RealDlg.h"

#include <charconv>

#include "controls/Engineering.h"

namespace {

// The six places follow the field order of Layout: OK, Cancel, prompt, range line, entry, verdict.
const CNumberDlg::Layout kRealLayout = {
    "Real Number Dialog",
    190,
    122,
    {15, 98, 50, 14},
    {114, 97, 50, 14},
    {53, 9, 76, 8},
    {16, 36, 146, 8},
    {13, 68, 157, 13},
    {13, 84, 157, 8},
    "Enter a Real Number",
    "Range (-1E18.0 to +1E18.0)",
};

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsWhite(QChar c) {
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// The typed text with a comma read as the decimal point where one stands
// between the number's first digits and a further digit ("1,5" is 1.5), as
// an operator used to a decimal comma types it. Any other comma stays.
QString DecimalCommaAsPoint(QString text) {
    qsizetype i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const qsizetype digits = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    // The size test comes before both reads, so a comma at the very end stays. With "-1,5" digits
    // is 1 and i stops at 2, on the comma; "1,234" becomes 1.234, not a thousand.
    if (i > digits && i + 1 < text.size() && text[i] == QLatin1Char(',') && IsDigit(text[i + 1]))
        text[i] = QLatin1Char('.');
    return text;
}

// A refused text quoted in the verdict line, shortened when long.
QString Quoted(const QString& text) {
    constexpr int kShown = 16;
    // A text of 17 characters or more shows its first 15 and an ellipsis, 16 in all.
    const QString shown = text.size() > kShown ? text.left(kShown - 1) + QChar(0x2026) : text;
    return QStringLiteral("\"%1\"").arg(shown);
}

} // namespace

CRealDlg::CRealDlg(QWidget* owner) : CNumberDlg(owner, kRealLayout) {}

void CRealDlg::SetRange(double minimum, double maximum) {
    rangeMinimum = minimum;
    rangeMaximum = maximum;
}

void CRealDlg::SetValueFromText(const QString& text) {
    value = Engineering::ParseEngineering(text.toStdString(), rangeMinimum, rangeMaximum);
}

QString CRealDlg::Format(double v) {
    return QString::fromStdString(Engineering::FormatEngineering(v));
}

QString CRealDlg::FormatG(double v) {
    return QString::fromStdString(Engineering::FormatG(v)).toUpper();
}

QString CRealDlg::RangeText() const {
    return QStringLiteral("Range (%1 to %2)").arg(FormatG(rangeMinimum), FormatG(rangeMaximum));
}

double CRealDlg::Clamp(double v) const {
    // The order matters for an inverted range: with minimum 5 and maximum 1, a value of 3 drops to
    // 1 and then rises to 5.
    if (v > rangeMaximum)
        v = rangeMaximum;
    if (v < rangeMinimum)
        v = rangeMinimum;
    return v;
}

QString CRealDlg::WithUnit(double v, const QString& unit) {
    QString text = Format(v);
    if (unit.isEmpty())
        return text.trimmed();
    // A number with a prefix letter already has its space, so "1.5 M" takes "Hz" directly; a bare
    // "4" needs one added to give "4 V".
    if (!text.contains(QLatin1Char(' ')))
        text += QLatin1Char(' ');
    return text + unit;
}

CNumberDlg::Verdict CRealDlg::Judge(const QString& text) const {
    using Kind = Engineering::TypedNumber::Kind;
    const Engineering::TypedNumber typed = Engineering::ReadTyped(
        DecimalCommaAsPoint(text).toStdString(), SettingUnit().toStdString());
    switch (typed.kind) {
    case Kind::Empty:
        return {false, tr("Enter a number")};
    case Kind::NoNumber:
        return {false, tr("Not a number")};
    case Kind::Trailing:
        return {false, tr("Not a number: %1 is no prefix or unit")
                           .arg(Quoted(QString::fromStdString(typed.rest)))};
    case Kind::Number:
        break;
    }
    const double sent = Clamp(typed.value);
    if (sent == typed.value)
        return {true, QString()};
    // An inverted range gives its minimum whatever is typed.
    const bool aboveMaximum = rangeMinimum <= rangeMaximum && typed.value > rangeMaximum;
    const QString what = aboveMaximum ? tr("sets the maximum, %1") : tr("sets the minimum, %1");
    return {true, what.arg(WithUnit(sent, SettingUnit()))};
}

void CRealDlg::ReadEntry(const QString& text) {
    value = Clamp(
        Engineering::ReadTyped(DecimalCommaAsPoint(text).toStdString(), SettingUnit().toStdString())
            .value);
}
