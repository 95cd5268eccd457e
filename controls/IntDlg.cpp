#include "controls/IntDlg.h"

#include <cstdint>
#include <cstdlib>

namespace {

const CNumberDlg::Layout kIntLayout = {
    "Integer Number Dialog",
    215,
    95,
    {25, 73, 50, 14},
    {130, 72, 50, 14},
    {65, 7, 89, 8},
    {63, 24, 95, 8},
    {23, 45, 163, 13},
    {23, 60, 163, 8},
    "Enter an Integer Number",
    "Range (-32768 to 32767)",
};

} // namespace

CIntDlg::CIntDlg(QWidget* owner) : CNumberDlg(owner, kIntLayout) {}

void CIntDlg::SetRange(int32_t minimum, int32_t maximum) {
    rangeMinimum = minimum;
    rangeMaximum = maximum;
}

int32_t CIntDlg::ReadInteger(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const long long read = std::strtoll(bytes.constData(), nullptr, 10);
    // strtoll saturates at its own limits; a long on this platform is wider
    // than the dialog's 32 bits, so hold the value at the 32-bit ends rather
    // than let it wrap round to a number of the other sign.
    if (read > INT32_MAX)
        return INT32_MAX;
    if (read < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(read);
}

int32_t CIntDlg::Clamp(int32_t v) const {
    if (v > rangeMaximum)
        v = rangeMaximum;
    if (v < rangeMinimum)
        v = rangeMinimum;
    return v;
}

CNumberDlg::Verdict CIntDlg::Judge(const QString& text) const {
    // Blanks, an optional sign, digits, then at most blanks, the setting's
    // unit and blanks.
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    skipBlanks();
    if (i == text.size())
        return {false, tr("Enter a whole number")};
    if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))
        ++i;
    const qsizetype digits = i;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    if (i == digits)
        return {false, tr("Not a whole number")};
    const QString rest = text.mid(i).trimmed();
    if (!rest.isEmpty() && rest != SettingUnit()) {
        const QString shown = rest.size() > 16 ? rest.left(15) + QChar(0x2026) : rest;
        return {false, tr("Not a whole number: \"%1\" follows it").arg(shown)};
    }
    const int32_t typed = ReadInteger(text);
    const int32_t sent = Clamp(typed);
    if (sent == typed)
        return {true, QString()};
    const bool aboveMaximum = rangeMinimum <= rangeMaximum && typed > rangeMaximum;
    const QString what = aboveMaximum ? tr("sets the maximum, %1") : tr("sets the minimum, %1");
    const QString number = QString::number(sent);
    return {true,
            what.arg(SettingUnit().isEmpty() ? number : number + QLatin1Char(' ') + SettingUnit())};
}

QString CIntDlg::RangeText() const {
    return QStringLiteral("Range (%1 to %2)").arg(rangeMinimum).arg(rangeMaximum);
}
