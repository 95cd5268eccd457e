#include "controls/RealDlg.h"

#include <charconv>

#include "controls/Engineering.h"

namespace {

const CNumberDlg::Layout kRealLayout = {
    "Real Number Dialog",
    190,
    122,
    {15, 98, 50, 14},
    {114, 97, 50, 14},
    {53, 9, 76, 8},
    {16, 36, 146, 8},
    {13, 68, 157, 13},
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
    if (i > digits && i + 1 < text.size() && text[i] == QLatin1Char(',') && IsDigit(text[i + 1]))
        text[i] = QLatin1Char('.');
    return text;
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

void CRealDlg::ReadEntry(const QString& text) {
    value = Engineering::ParseEngineering(DecimalCommaAsPoint(text).toStdString(), rangeMinimum,
                                          rangeMaximum);
}
