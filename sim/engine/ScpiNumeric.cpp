/*
 * Turns a numeric parameter into a double in its base unit. Value sorts by parameter type:
 * keywords are looked up in the range or become infinity, a bare number is taken as it is, and a
 * number with a suffix goes through BasesOf and SplitUnit. The range only supplies values for MIN,
 * MAX and DEF; it is not enforced here, so callers check the result themselves. QueryArgument is a
 * separate and narrower path for queries. Text is compared in upper case, as the parser delivers
 * it.
 */
#include "sim/engine/ScpiNumeric.h"

#include <cmath>

#include "sim/engine/ScpiError.h"

namespace {

// The kind None gives an empty list, with which every suffix fails.
const std::vector<std::string_view>& BasesOf(ScpiUnitKind kind) {
    static const std::vector<std::string_view> none;
    static const std::vector<std::string_view> frequency{"HZ"};
    static const std::vector<std::string_view> time{"S"};
    static const std::vector<std::string_view> voltage{"V"};
    // Longest first, so that VPP is not read as a prefix P on V... and so on.
    static const std::vector<std::string_view> amplitude{"VRMS", "DBM", "VPP", "VPK", "V", "W"};
    static const std::vector<std::string_view> angle{"DEG", "RAD"};
    static const std::vector<std::string_view> resistance{"OHM"};
    switch (kind) {
    case ScpiUnitKind::Frequency:
        return frequency;
    case ScpiUnitKind::Time:
        return time;
    case ScpiUnitKind::Voltage:
        return voltage;
    case ScpiUnitKind::Amplitude:
        return amplitude;
    case ScpiUnitKind::Angle:
        return angle;
    case ScpiUnitKind::Resistance:
        return resistance;
    case ScpiUnitKind::None:
        break;
    }
    return none;
}

struct Prefix {
    std::string_view text;
    double multiplier;
};

// Two-letter prefixes first: "MA" is mega, "M" milli.
const Prefix kPrefixes[] = {{"EX", 1e18}, {"PE", 1e15}, {"MA", 1e6},  {"T", 1e12},
                            {"G", 1e9},   {"K", 1e3},   {"M", 1e-3},  {"U", 1e-6},
                            {"N", 1e-9},  {"P", 1e-12}, {"F", 1e-15}, {"A", 1e-18}};

} // namespace

bool ScpiNumeric::SplitUnit(std::string_view suffix, const std::vector<std::string_view>& bases,
                            double& multiplier, std::string& base) {
    // Must come before the prefix table, where M is milli and MHZ would become 1e-3 HZ. The base
    // still has to belong to the kind asked for, so MHZ is refused for a time.
    if (suffix == "MHZ" || suffix == "MOHM") {
        for (auto b : bases)
            if (b == suffix.substr(1)) {
                multiplier = 1e6;
                base = std::string(b);
                return true;
            }
        return false;
    }
    for (auto b : bases)
        if (suffix == b) {
            multiplier = 1.0;
            base = std::string(b);
            return true;
        }
    // A prefix counts only if what follows it is exactly a base; otherwise the next one is tried.
    // "MAHZ" is MA and HZ, 1e6, while "MV" passes over MA and matches M and V, 1e-3. The size test
    // refuses a prefix standing alone.
    for (const Prefix& prefix : kPrefixes) {
        if (suffix.size() <= prefix.text.size() ||
            suffix.substr(0, prefix.text.size()) != prefix.text)
            continue;
        std::string_view rest = suffix.substr(prefix.text.size());
        // DBM is logarithmic, so a prefix could not scale it by multiplying.
        for (auto b : bases)
            if (rest == b && b != "DBM") {
                multiplier = prefix.multiplier;
                base = std::string(b);
                return true;
            }
    }
    return false;
}

ScpiValue ScpiNumeric::Value(const ScpiParam& p, ScpiUnitKind kind, const ScpiRange& range) {
    switch (p.type) {
    case ScpiParamType::String:
    case ScpiParamType::Block:
        throw scpi::Error(scpi::kDataTypeError);
    case ScpiParamType::Character: {
        const std::string_view k = p.text;
        if (k == "MIN" || k == "MINIMUM")
            return {range.min, {}, true};
        if (k == "MAX" || k == "MAXIMUM")
            return {range.max, {}, true};
        if (k == "DEF" || k == "DEFAULT")
            return {range.def, {}, true};
        // This is the finite number 9.9e37, so a caller's ordinary range check refuses it unless
        // the range reaches that far.
        if (k == "INF" || k == "INFINITY")
            return {kInfinity, {}, true};
        if (k == "NINF")
            return {-kInfinity, {}, true};
        throw scpi::Error(scpi::kIllegalParameterValue);
    }
    case ScpiParamType::Numeric:
        break;
    }
    // The empty unit lets a caller tell a plain 5 from 5 V.
    if (p.text.empty())
        return {p.number, {}, false};
    double multiplier = 1.0;
    std::string base;
    if (!SplitUnit(p.text, BasesOf(kind), multiplier, base))
        throw scpi::Error(scpi::kInvalidSuffix);
    // 2.5 KHZ becomes 2500 with unit HZ. The product can overflow although the number itself was
    // finite: 1E300 EXHZ ends as out of range.
    double v = p.number * multiplier;
    if (!std::isfinite(v))
        throw scpi::Error(scpi::kDataOutOfRange);
    return {v, base, false};
}

double ScpiNumeric::QueryArgument(const std::vector<ScpiParam>& params, const ScpiRange& range,
                                  double current) {
    if (params.empty())
        return current;
    // A number is refused with -108 just like a second argument. Only keywords get further, and
    // INF, which Value accepts, is answered with -224.
    if (params.size() > 1 || params[0].type != ScpiParamType::Character)
        throw scpi::Error(scpi::kParameterNotAllowed);
    const std::string_view k = params[0].text;
    if (k == "MIN" || k == "MINIMUM")
        return range.min;
    if (k == "MAX" || k == "MAXIMUM")
        return range.max;
    if (k == "DEF" || k == "DEFAULT")
        return range.def;
    throw scpi::Error(scpi::kIllegalParameterValue);
}
