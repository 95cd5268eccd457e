/*
 * A number field's text is read, checked against its range, and then either stored or overwritten
 * with the stored value; names are only cut by length.
 */
#include "lists/FieldRules.h"

#include <QLineEdit>

#include "lists/FieldNumber.h"

namespace {

constexpr int kLongestWholeName = 12;
constexpr int kShortName = 8;

} // namespace

int16_t FieldNumber(const QLineEdit& field) {
    return LeadingInteger16(field.text().toStdString());
}

void ShowFieldNumber(QLineEdit& field, int value) {
    field.setText(QString::number(value));
}

bool ApplyNumberField(QLineEdit& field, int minimum, int maximum, int16_t& stored) {
    const int16_t n = FieldNumber(field);
    // With a range of 4 to 100, an emptied field reads as 0 and is refused, so the old number
    // reappears.
    if (n >= minimum && n <= maximum) {
        stored = n;
        return true;
    }
    ShowFieldNumber(field, stored);
    return false;
}

QString NameWhileTyping(const QString& text) {
    // 12 characters stay whole, but 13 give the first 8.
    return text.size() > kLongestWholeName ? text.left(kShortName) : text;
}

QString NameOnLeaving(const QString& text) {
    return text.size() > kShortName ? text.left(kShortName) : text;
}

void ConnectSpin(CSpinArrows* spin, QObject* context, std::function<void()> applyFirst,
                 std::function<void(SpinCode)> handler) {
    QObject::connect(
        spin, &CSpinArrows::Scrolled, context,
        [applyFirst = std::move(applyFirst), handler = std::move(handler)](SpinCode code) {
            if (code != SpinCode::EndScroll && applyFirst)
                applyFirst();
            // Called without a check, so unlike applyFirst it must not be empty.
            handler(code);
        });
}
