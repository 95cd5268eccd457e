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

QString CIntDlg::RangeText() const {
    return QStringLiteral("Range (%1 to %2)").arg(rangeMinimum).arg(rangeMaximum);
}
