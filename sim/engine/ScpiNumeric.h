// Numeric parameters: units with SI multipliers, and the keywords MIN, MAX,
// DEF and INF that stand for numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/engine/ScpiParser.h"

enum class ScpiUnitKind { None, Frequency, Time, Voltage, Amplitude, Angle, Resistance };

struct ScpiRange {
    double min;
    double max;
    double def;
};

struct ScpiValue {
    double value;     // in the base unit, multiplier applied
    std::string unit; // the base unit given ("HZ", "VPP", ...), empty when none
    bool keyword;     // MIN, MAX, DEF, INF or NINF stood in for the number
};

class ScpiNumeric {
public:
    static constexpr double kInfinity = 9.9e37;
    static constexpr double kNotANumber = 9.91e37;

    // The value of a numeric parameter: a number with an optional unit of
    // `kind`, or MIN, MAX, DEF, INF, NINF. Throws -104 for a string or block,
    // -224 for another keyword, -131 for a unit that does not fit.
    static ScpiValue Value(const ScpiParam& p, ScpiUnitKind kind, const ScpiRange& range);

    // Splits a unit suffix into its multiplier and base unit, when the base
    // is one of `bases`. MHZ and MOHM mean mega, as SCPI has it.
    static bool SplitUnit(std::string_view suffix, const std::vector<std::string_view>& bases,
                          double& multiplier, std::string& base);

    // A query's optional MIN, MAX or DEF argument: the value it names, or
    // `current` when there is none. Other arguments throw.
    static double QueryArgument(const std::vector<ScpiParam>& params, const ScpiRange& range,
                                double current);
};
