/*
 * Turns numbers into command text and picks instrument replies apart, without touching the C
 * locale because it relies on to_chars and from_chars. The parsers build on each other:
 * ParseEventStatusReply and ParseErrorReply cut out their integer field and give it to
 * ParseInteger, which falls back to ParseReal, which lets ScanDecimal judge the syntax first. They
 * report bad input by returning false, and the numeric outputs are written only on success.
 */
#include "ScpiText.h"

#include <charconv>
#include <cmath>

namespace kvx7720 {

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of a decimal numeric literal at the start of `text`, 0 when there
// is none.
size_t ScanDecimal(std::string_view text) {
    // Accepts "5." and ".5" but not "." or a lone sign, since at least one digit must appear on
    // either side of the point.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        size_t expDigits = 0;
        while (j < text.size() && IsDigit(text[j])) {
            ++j;
            ++expDigits;
        }
        // An exponent mark without digits spoils the whole literal, so "1e" gives 0 and not the
        // length of "1".
        if (expDigits == 0)
            return 0;
        i = j;
    }
    return i;
}

} // namespace

std::string FormatReal(double value) {
    // to_chars would write "nan" or "inf" for these, so they are replaced before it is called.
    if (std::isnan(value))
        return "9.91E37";
    if (std::isinf(value))
        return value > 0 ? "9.9E37" : "-9.9E37";
    char buffer[64];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // result.ec needs no check.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string_view TrimWhiteEnd(std::string_view text) {
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimWhite(std::string_view text) {
    text = TrimWhiteEnd(text);
    while (!text.empty() && IsWhite(text.front()))
        text.remove_prefix(1);
    return text;
}

bool ParseReal(std::string_view text, double* value) {
    text = TrimWhite(text);
    // from_chars alone would also take "inf" and "nan"; demanding that the scan cover the entire
    // text keeps them out.
    if (text.empty() || ScanDecimal(text) != text.size())
        return false;
    // from_chars takes no leading plus sign.
    if (text.front() == '+')
        text.remove_prefix(1);
    double parsed = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    *value = parsed;
    return true;
}

bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t* value) {
    std::string_view trimmed = TrimWhite(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int64_t parsed = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Plain integers end here without passing through a double, which keeps large values exact.
    // "+5" loses its plus and parses as 5. "+-5" also leaves "-5", but the trimmed text starts
    // with '+', so it drops to ParseReal, which refuses it. "+5.00000000E+000" stops at the point
    // and takes the real path below.
    if (result.ec == std::errc() && result.ptr == digits.data() + digits.size() &&
        !digits.empty() &&
        (IsDigit(digits.front()) || (digits.front() == '-' && trimmed.front() == '-'))) {
        if (parsed < min || parsed > max)
            return false;
        *value = parsed;
        return true;
    }
    // A real-valued form such as +5.00000000E+000 counts when its value is
    // a whole number in range.
    double real = 0;
    if (!ParseReal(trimmed, &real) || real != std::floor(real))
        return false;
    if (real < static_cast<double>(min) || real > static_cast<double>(max))
        return false;
    *value = static_cast<int64_t>(real);
    return true;
}

bool ParseErrorReply(std::string_view text, int32_t* code, std::string* message) {
    text = TrimWhite(text);
    size_t comma = text.find(',');
    int64_t number = 0;
    if (comma == std::string_view::npos ||
        !ParseInteger(text.substr(0, comma), INT32_MIN, INT32_MAX, &number))
        return false;
    std::string_view rest = TrimWhite(text.substr(comma + 1));
    message->clear();
    if (!rest.empty() && rest.front() == '"') {
        size_t i = 1;
        for (; i < rest.size(); ++i) {
            if (rest[i] != '"') {
                message->push_back(rest[i]);
            } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
                message->push_back('"');
                ++i;
            } else {
                break;
            }
        }
        if (i >= rest.size()) // no closing quote
            return false;
    } else {
        message->assign(rest);
    }
    *code = static_cast<int32_t>(number);
    return true;
}

bool ParseEventStatusReply(std::string_view reply, EventStatusReply* out) {
    std::string_view body = TrimWhiteEnd(reply);
    std::string_view ending = reply.substr(body.size());
    // The last semicolon is the divider, so data may hold semicolons itself: "A;B;+0\n" gives the
    // data "A;B\n" and the register 0.
    size_t semi = body.rfind(';');
    std::string_view esrText = semi == std::string_view::npos ? body : body.substr(semi + 1);
    int64_t esr = 0;
    if (!ParseInteger(esrText, 0, 255, &esr))
        return false;
    out->esr = esr;
    out->hasData = semi != std::string_view::npos;
    out->data.clear();
    if (out->hasData) {
        out->data.assign(body.substr(0, semi));
        out->data.append(ending);
    }
    return true;
}

} // namespace kvx7720
