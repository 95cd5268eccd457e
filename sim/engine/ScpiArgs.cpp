/*
 * Turns the parsed parameters of one command into checked values and throws an scpi::Error at the
 * first thing that does not fit. NoParams and OneParam settle the count, and the converters then
 * test a parameter's type before its contents. Real, Integer and Discrete leave units and keywords
 * such as MIN to ScpiNumeric::Value and then apply the limits themselves, because Value does not.
 * CheckSuffixes and Main look at the resolved header path instead of the parameters. No state is
 * kept between calls.
 */
#include "sim/engine/ScpiArgs.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "sim/engine/ScpiError.h"
#include "sim/engine/ScpiFormat.h"

namespace scpiargs {

[[noreturn]] void Fail(int code) {
    throw scpi::Error(code);
}

void NoParams(const ScpiCall& c) {
    if (!c.params.empty())
        Fail(scpi::kParameterNotAllowed);
}

const ScpiParam& OneParam(const ScpiCall& c) {
    if (c.params.empty())
        Fail(scpi::kMissingParameter);
    if (c.params.size() > 1)
        Fail(scpi::kParameterNotAllowed);
    return c.params[0];
}

// A keyword given in SCPI notation ("SINusoid", "INTernal1") matches its
// short form, its long form and, when it ends in the suffix 1, both forms
// without that suffix.
bool KeywordMatches(std::string_view pattern, std::string_view text) {
    // Letter case in the pattern marks the short form: "SINusoid" gives "SIN" and "SINUSOID".
    // Digits are unchanged by toupper and so go into both forms, as in "INT1" and "INTERNAL1". The
    // text is compared as it stands, so it must already be upper case, which is how the parser
    // delivers keywords.
    std::string shortForm, longForm;
    for (char c : pattern) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == u)
            shortForm.push_back(u);
        longForm.push_back(u);
    }
    if (text == shortForm || text == longForm)
        return true;
    // The character before the 1 must not be a digit, or a pattern ending in 11 would also match
    // the same word ending in a single 1.
    if (pattern.size() >= 2 && pattern.back() == '1' &&
        !std::isdigit(static_cast<unsigned char>(pattern[pattern.size() - 2]))) {
        shortForm.pop_back();
        longForm.pop_back();
        return text == shortForm || text == longForm;
    }
    return false;
}

namespace {
template <class Patterns> int KeywordOf(const ScpiParam& p, const Patterns& patterns) {
    if (p.type != ScpiParamType::Character)
        Fail(scpi::kDataTypeError);
    int i = 0;
    for (const auto& pattern : patterns) {
        if (KeywordMatches(pattern, p.text))
            return i;
        ++i;
    }
    Fail(scpi::kIllegalParameterValue);
}
} // namespace

int Keyword(const ScpiParam& p, std::initializer_list<std::string_view> patterns) {
    return KeywordOf(p, patterns);
}

int Keyword(const ScpiParam& p, const std::vector<std::string>& patterns) {
    return KeywordOf(p, patterns);
}

bool Boolean(const ScpiParam& p) {
    if (p.type == ScpiParamType::Character) {
        if (p.text == "ON")
            return true;
        if (p.text == "OFF")
            return false;
        Fail(scpi::kIllegalParameterValue);
    }
    if (p.type != ScpiParamType::Numeric)
        Fail(scpi::kDataTypeError);
    if (!p.text.empty())
        Fail(scpi::kInvalidSuffix);
    // The number is rounded before the test, so 0.4 is off while 0.5 and -1 are on.
    return std::lround(p.number) != 0;
}

double Real(const ScpiParam& p, ScpiUnitKind kind, const ScpiRange& range) {
    double v = ScpiNumeric::Value(p, kind, range).value;
    // The slack is a billionth of each limit, so that rounding in a unit multiplier does not
    // refuse the limit itself. With a maximum of 50e6 it is 0.05: 50000000.04 passes and the clamp
    // returns exactly 50e6. A limit of 0 has no slack.
    if (v < range.min - 1e-9 * std::fabs(range.min) || v > range.max + 1e-9 * std::fabs(range.max))
        Fail(scpi::kDataOutOfRange);
    return std::clamp(v, range.min, range.max);
}

long Integer(const ScpiParam& p, long min, long max) {
    // The third member is the default, so DEF gives the same value as MIN here.
    ScpiRange range{static_cast<double>(min), static_cast<double>(max), static_cast<double>(min)};
    double v = ScpiNumeric::Value(p, ScpiUnitKind::None, range).value;
    if (v < min - 0.5 || v >= max + 0.5)
        Fail(scpi::kDataOutOfRange);
    return std::lround(v);
}

// One of a few allowed values (impedances, filter cut-offs); anything else
// is an illegal value.
double Discrete(const ScpiParam& p, ScpiUnitKind kind, std::initializer_list<double> allowed) {
    // MIN and MAX name the smallest and largest entry whatever order the list has, and DEF the
    // smallest. The list must not be empty, since its first element is read straight away.
    double lo = *allowed.begin(), hi = *allowed.begin();
    for (double a : allowed) {
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    double v = ScpiNumeric::Value(p, kind, {lo, hi, lo}).value;
    // Returns the listed value, not the one received, so a caller can compare the result exactly.
    for (double a : allowed)
        if (std::fabs(v - a) <= 1e-9 * std::max(1.0, std::fabs(a)))
            return a;
    Fail(scpi::kIllegalParameterValue);
    return 0.0;
}

std::string Name(const ScpiParam& p) {
    // A bare word arrives in upper case from the parser, while a quoted string keeps its case.
    if (p.type != ScpiParamType::Character && p.type != ScpiParamType::String)
        Fail(scpi::kDataTypeError);
    return GeneratorModel::CheckName(p.text.str());
}

std::string Join(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& item : items) {
        if (!s.empty())
            s.push_back(',');
        s += item;
    }
    return s;
}

// Written straight into one string sized for it: a full segment answers in
// one allocation, not one per point.
std::string Reals(const std::vector<double>& values) {
    std::string s;
    // One real such as +5.00000000E+001 takes 16 characters, and the comma makes 17.
    s.reserve(values.size() * 17);
    for (double v : values) {
        if (!s.empty())
            s.push_back(',');
        s += ScpiFormat::Real(v);
    }
    return s;
}

// Numeric suffixes the instrument knows; a bigger one is out of range.
void CheckSuffixes(const ScpiCall& c) {
    for (const ScpiStep& step : c.path) {
        // Nodes not named below accept only 1. Optional nodes that were left out carry suffix 1
        // and pass.
        int max = 1;
        int suffix = step.suffix;
        const std::string& n = step.node->shortName;
        if (n == "SOUR" || n == "INP" || n == "LIST")
            max = 2;
        else if (n == "OUTP")
            max = 4;
        if (suffix < 1 || suffix > max)
            Fail(scpi::kHeaderSuffixOutOfRange);
    }
}

// Headers of the generator itself: SOURce1, OUTPut1, LIST1.
void Main(const ScpiCall& c) {
    // The order decides the error: SOUR3 is refused here with -114, while SOUR2 passes and then
    // gets -113 below.
    CheckSuffixes(c);
    if (c.Suffix("SOUR") != 1 || c.Suffix("OUTP") != 1 || c.Suffix("LIST") != 1)
        Fail(scpi::kUndefinedHeader);
}

} // namespace scpiargs
