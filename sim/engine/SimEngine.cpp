/*
 * Runs the simulated generator's command language: it parses a message, finds each header in the
 * command tree or in the tables of common commands, and passes the replies to a sink. The
 * constructor fills the tree and the tables with handlers that capture this object or references
 * into its model, so the engine must stay at one address while they are in use. Execute takes the
 * units of a message in order and gives each to ExecuteUnit, carrying a path level from one to the
 * next. Handlers refuse bad input by throwing scpi::Error, which Execute turns into an entry in
 * the error queue of status.
 */
#include "sim/engine/SimEngine.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>

#include "sim/engine/ScpiArgs.h"
#include "sim/engine/ScpiError.h"
#include "sim/engine/ScpiFormat.h"
#include "sim/engine/ScpiNumeric.h"
#include "sim/engine/ScpiRows.h"

namespace {

using Params = std::vector<ScpiParam>;
using Reply = std::optional<std::string>;
using Model = GeneratorModel;
using namespace scpiargs;

constexpr double kInf = ScpiNumeric::kInfinity;

// The position in each of these tables is the code held in the model's settings. The order must
// therefore agree with the keyword lists in the Build methods, since StateText indexes the tables
// with the stored codes.
const char* const kFunctionReplies[] = {"DC", "SIN", "SQU", "TRI", "RAMP", "USER"};
const char* const kModeReplies[] = {"CW", "FIX", "SWE", "LIST", "FSK"};
const char* const kUnitReplies[] = {"DBM", "V", "VPK", "VPP", "VRMS", "W"};
const char* const kReferenceReplies[] = {"INT", "INT2", "EXT", "CLK10", "ECLT0", "ECLT1"};
const char* const kFskSourceReplies[] = {"EXT",   "TTLT0", "TTLT1", "TTLT2", "TTLT3",
                                         "TTLT4", "TTLT5", "TTLT6", "TTLT7"};
const char* const kTriggerReplies[] = {"BUS", "HOLD", "LINK", "TIM"};
const char* const kPmSourceReplies[] = {"DPOR", "INT", "VXI", "LBUS"};

// Headers of the frequency list, under LIST2.
void List2(const ScpiCall& c) {
    // The general suffix check runs first; then SOURce1 with LIST2 alone is let through. LIST1
    // gets the undefined-header error here although the tree knows the header.
    CheckSuffixes(c);
    if (c.Suffix("SOUR") != 1 || c.Suffix("LIST") != 2)
        Fail(scpi::kUndefinedHeader);
}

// Gives a unit's position in kUnitReplies, which is its code: "VPP" gives 3. A name that is not in
// the table gives -1. The loop bound has to follow the length of the table.
int UnitCode(const std::string& base) {
    for (int i = 0; i < 6; ++i)
        if (base == kUnitReplies[i])
            return i == GeneratorModel::kVolt ? GeneratorModel::kVolt : i;
    return -1;
}

std::string Number(double v) {
    // Ten significant digits without trailing zeros, so 1000.0 prints as 1000. The longest result,
    // with sign, point and a three-digit exponent, fits well within 40 characters.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

} // namespace

// Members are initialized in the order of their declaration, so options must be declared before
// status, which reads it. The callback sends the codes the model reports to the same queue that
// the handlers' errors reach.
SimEngine::SimEngine(SimOptions o)
    : options(std::move(o)), status(options.errorQueueDepth),
      model([this](int code) { status.QueueError(code); }) {
    // The tree and the common tables must be filled before the delays are resolved, because each
    // delay's header is looked up in them.
    Build();
    ResolveHeaderDelays();
}

// Without the companion its headers fail just like unknown ones. The option is read on each call,
// so SIM:COMPanion already counts for the next unit of the same message.
void SimEngine::RequireCompanion() const {
    if (!options.companionPresent)
        Fail(scpi::kUndefinedHeader);
}

// Each step only registers handlers; the settings are not read until a message calls one of them.
void SimEngine::Build() {
    BuildSource();
    BuildLists();
    BuildOutputs();
    BuildCompanion();
    BuildSystem();
    BuildSimulator();
    BuildCommon();
}

void SimEngine::BuildSource() {
    BuildFunctionAndFrequency();
    BuildSweep();
    BuildAmplitude();
    BuildReferenceAndModulation();
    BuildTriggerAndGeneration();
}

void SimEngine::BuildFunctionAndFrequency() {
    // m and s are references, so a lambda that captures them by reference refers to the model
    // itself and stays valid after this method returns. A plain local captured that way would not,
    // which is why the helper lambdas are captured by copy.
    auto& m = model;
    auto& s = model.s;
    // A function rather than a fixed range, because the model is asked for its maximum at every
    // command and query. The third number is what DEF names.
    auto frequencyRange = [&m] { return ScpiRange{0.0, m.FrequencyMax(), 1000.0}; };
    auto setFrequency = [&m](double v) { m.SetFrequency(v); };
    auto frequency = [&s] { return s.frequency; };
    // CW and FIXed are two headers for one setting: both rows use the same getter and setter, so a
    // value written through one is read back through the other.
    ScpiRows::Add(tree_, Main,
                  std::vector<ScpiRealRow>{
                      {"[SOURce#]:FREQuency#[:CW]", ScpiUnitKind::Frequency, frequencyRange,
                       frequency, setFrequency},
                      {"[SOURce#]:FREQuency#:FIXed", ScpiUnitKind::Frequency, frequencyRange,
                       frequency, setFrequency},
                  });
    // Keywords and replies run in parallel. For the mode, SWEep stands at position 2, so 2 is
    // passed to SetFrequencyMode, and a stored 2 is answered with SWE. A keyword added to one list
    // needs its reply at the same place in the other.
    ScpiRows::Add(
        tree_, Main,
        std::vector<ScpiKeywordRow>{
            {"[SOURce#]:FUNCtion[:SHAPe]",
             {"DC", "SINusoid", "SQUare", "TRIangle", "RAMP", "USER"},
             {"DC", "SIN", "SQU", "TRI", "RAMP", "USER"},
             [&s] { return s.function; },
             [&m](int code) { m.SetFunction(code); }},
            {"[SOURce#]:FREQuency#:MODE",
             {"CW", "FIXed", "SWEep", "LIST", "FSKey"},
             {"CW", "FIX", "SWE", "LIST", "FSK"},
             [&s] { return s.frequencyMode; },
             [&m](int code) { m.SetFrequencyMode(code); }},
            {"[SOURce#]:FREQuency#:FSKey:SOURce",
             {"EXTernal", "TTLTrg0", "TTLTrg1", "TTLTrg2", "TTLTrg3", "TTLTrg4", "TTLTrg5",
              "TTLTrg6", "TTLTrg7"},
             {"EXT", "TTLT0", "TTLT1", "TTLT2", "TTLT3", "TTLT4", "TTLT5", "TTLT6", "TTLT7"},
             [&s] { return s.fskSource; },
             [&m, &s](int code) {
                 // The check stands before the write, so a refusal leaves the old source in place.
                 m.RequireStopped();
                 s.fskSource = code;
             }},
        });
    tree_.Add(
        "[SOURce#]:FUNCtion:USER",
        [&m](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetUserFunction(Name(OneParam(c)));
            return {};
        },
        [&s](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            // An empty name is answered as NONE, so the reply is never blank.
            return s.userFunction.empty() ? "NONE" : s.userFunction;
        });
    tree_.Add(
        "[SOURce#]:FREQuency#:RANGe",
        [&m](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetFrequencyRange(static_cast<int>(Integer(OneParam(c), 0, 1)));
            return {};
        },
        [&s](const ScpiCall& c) -> Reply {
            Main(c);
            // QueryArgument works in double, so its result is cast back and the range code is
            // answered as an integer, not in the format of a real.
            return ScpiFormat::Integer(static_cast<long long>(
                ScpiNumeric::QueryArgument(c.params, {0, 1, 0}, s.frequencyRange)));
        });
    tree_.Add(
        "[SOURce#]:FREQuency#:FSKey",
        [&m, frequencyRange](const ScpiCall& c) -> Reply {
            Main(c);
            // Exactly two frequencies are taken, and too few and too many have error codes of
            // their own. Both values are converted before SetFsk is called, so a bad second one
            // leaves the first unchanged too.
            if (c.params.size() < 2)
                Fail(scpi::kMissingParameter);
            if (c.params.size() > 2)
                Fail(scpi::kParameterNotAllowed);
            ScpiRange r = frequencyRange();
            m.SetFsk(ScpiNumeric::Value(c.params[0], ScpiUnitKind::Frequency, r).value,
                     ScpiNumeric::Value(c.params[1], ScpiUnitKind::Frequency, r).value);
            return {};
        },
        [&s](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return ScpiFormat::Real(s.fsk1) + "," + ScpiFormat::Real(s.fsk2);
        });
}

void SimEngine::BuildSweep() {
    auto& m = model;
    auto& s = model.s;
    // A negative span (start above stop) is a legal setting, so SPAN? MIN
    // says so.
    auto sweepRange = [&m] { return ScpiRange{0.0, m.FrequencyMax(), 0.0}; };
    auto spanRange = [&m] { return ScpiRange{-m.FrequencyMax(), m.FrequencyMax(), 0.0}; };
    auto sweepTimeRange = [] { return ScpiRange{Model::kSweepTimeMin, Model::kSweepTimeMax, 1.0}; };
    const auto f = ScpiUnitKind::Frequency;
    ScpiRows::Add(tree_, Main,
                  std::vector<ScpiRealRow>{
                      {"[SOURce#]:FREQuency#:STARt", f, sweepRange, [&s] { return s.start; },
                       [&m](double v) { m.SetStart(v); }},
                      {"[SOURce#]:FREQuency#:STOP", f, sweepRange, [&s] { return s.stop; },
                       [&m](double v) { m.SetStop(v); }},
                      {"[SOURce#]:FREQuency#:CENTer", f, sweepRange, [&s] { return s.center; },
                       [&m](double v) { m.SetCenter(v); }},
                      {"[SOURce#]:FREQuency#:SPAN", f, spanRange, [&s] { return s.span; },
                       [&m](double v) { m.SetSpan(v); }},
                      {"[SOURce#]:SWEep:TIME", ScpiUnitKind::Time, sweepTimeRange,
                       [&s] { return s.sweepTime; }, [&m](double v) { m.SetSweepTime(v); }},
                  });
    // Keyword settings that only hold a code; some may not change while the
    // generator runs.
    auto code = [&m](int GeneratorModel::Settings::*value, bool whileStopped) {
        // The pointer to member says which setting to write, so one lambda serves several rows. It
        // is copied into the returned setter together with the flag, because both are parameters
        // that end with this call.
        return [&m, value, whileStopped](int c) {
            if (whileStopped)
                m.RequireStopped();
            m.s.*value = c;
        };
    };
    auto read = [&s](int GeneratorModel::Settings::*value) {
        return [&s, value] { return s.*value; };
    };
    using S = Model::Settings;
    // The keyword order fixes the codes: LOGarithmic is 0 and LINear 1. StateText relies on this
    // when it prints any nonzero spacing as LIN, any nonzero direction as DOWN and any nonzero
    // polarity as INV.
    ScpiRows::Add(tree_, Main,
                  std::vector<ScpiKeywordRow>{
                      {"[SOURce#]:SWEep:DIRection",
                       {"UP", "DOWN"},
                       {"UP", "DOWN"},
                       read(&S::sweepDirection),
                       code(&S::sweepDirection, false)},
                      {"[SOURce#]:SWEep:SPACing",
                       {"LOGarithmic", "LINear"},
                       {"LOG", "LIN"},
                       read(&S::sweepSpacing),
                       code(&S::sweepSpacing, true)},
                      {"[SOURce#]:RAMP:POLarity",
                       {"NORMal", "INVerted"},
                       {"NORM", "INV"},
                       read(&S::rampPolarity),
                       code(&S::rampPolarity, true)},
                      {"TRIGger:SWEep:SOURce",
                       {"BUS", "HOLD", "LINK", "TIMer"},
                       {"BUS", "HOLD", "LINK", "TIM"},
                       read(&S::sweepTriggerSource),
                       code(&S::sweepTriggerSource, false)},
                  });
    // The frequency list's format lives under LIST2.
    ScpiRows::Add(tree_, List2,
                  std::vector<ScpiKeywordRow>{
                      {"[SOURce#]:LIST#:FORMat[:DATA]",
                       {"ASCii", "PACKed"},
                       {"ASC", "PACK"},
                       read(&S::listFormat),
                       code(&S::listFormat, false)},
                  });
}

void SimEngine::BuildAmplitude() {
    auto& m = model;
    auto& s = model.s;
    // The limits are asked for in a given unit, since one level has a different figure in each.
    // The minimum also serves as the default, so DEF and MIN name the same amplitude.
    auto amplitudeRange = [&m](int unit) {
        return ScpiRange{m.AmplitudeMinIn(unit), m.AmplitudeMaxIn(unit), m.AmplitudeMinIn(unit)};
    };
    tree_.Add(
        "[SOURce#]:VOLTage[:LEVel][:IMMediate][:AMPLitude]",
        [&m, &s, amplitudeRange](const ScpiCall& c) -> Reply {
            Main(c);
            // MIN, MAX and DEF are looked up in the limits of the selected unit, so a keyword
            // comes back as a number in that unit.
            ScpiValue v = ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Amplitude,
                                             amplitudeRange(s.voltageUnit));
            // A number without a suffix is taken in the selected unit, while "2 VPP" brings its
            // own, here code 3. The value is not converted at this point; it goes to the model
            // together with its unit code.
            int unit = v.unit.empty() ? s.voltageUnit : UnitCode(v.unit);
            if (v.keyword) {
                // MIN and MAX name the limits exactly; no conversion slack.
                ScpiRange r = amplitudeRange(unit);
                // The clamp keeps a value worked out from a keyword from lying a rounding step
                // outside the limits. A typed number is passed on unchanged instead, so that the
                // model can judge it.
                m.SetAmplitude(std::clamp(v.value, r.min, r.max), unit);
            } else {
                m.SetAmplitude(v.value, unit);
            }
            return {};
        },
        [&m, &s, amplitudeRange](const ScpiCall& c) -> Reply {
            Main(c);
            // The limits and the present level are both expressed in the selected unit before one
            // of them is chosen, so the reply is in that unit either way.
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, amplitudeRange(s.voltageUnit), m.AmplitudeIn(s.voltageUnit)));
        });
    ScpiRows::Add(tree_, Main,
                  std::vector<ScpiKeywordRow>{
                      {"[SOURce#]:VOLTage[:LEVel][:IMMediate][:AMPLitude]:UNIT[:VOLTage]",
                       {"DBM", "V", "VPK", "VPP", "VRMS", "W"},
                       {"DBM", "V", "VPK", "VPP", "VRMS", "W"},
                       [&s] { return s.voltageUnit; },
                       [&m](int code) { m.SetVoltageUnit(code); }},
                  });
    // SOURce1 is the generator's offset, SOURce2 the companion's.
    auto offsetRange = [this](const ScpiCall& c) {
        // This also does the work of the header check: it tests the suffixes and, for SOURce2, the
        // presence of the companion before it gives any limits. The handlers below must therefore
        // call it first, and they need no other check.
        CheckSuffixes(c);
        if (c.Suffix("SOUR") == 2) {
            RequireCompanion();
            return ScpiRange{-Model::kSecondaryOffsetLimit, Model::kSecondaryOffsetLimit, 0.0};
        }
        return ScpiRange{-model.OffsetMax(), model.OffsetMax(), 0.0};
    };
    tree_.Add(
        "[SOURce#]:VOLTage[:LEVel][:IMMediate]:OFFSet",
        [&m, &s, offsetRange](const ScpiCall& c) -> Reply {
            ScpiRange r = offsetRange(c);
            // The companion's offset is stored directly, so Real must hold it to the limits here.
            // The generator's own offset goes through SetOffset, which judges the value itself.
            if (c.Suffix("SOUR") == 2)
                s.secondaryOffset = Real(OneParam(c), ScpiUnitKind::Voltage, r);
            else
                m.SetOffset(ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Voltage, r).value);
            return {};
        },
        [&s, offsetRange](const ScpiCall& c) -> Reply {
            ScpiRange r = offsetRange(c);
            double current = c.Suffix("SOUR") == 2 ? s.secondaryOffset : s.offset;
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(c.params, r, current));
        });
}

void SimEngine::BuildReferenceAndModulation() {
    auto& m = model;
    auto& s = model.s;
    // Code 0 is answered as INT although its keyword is INTernal1, because a numeric suffix of 1
    // is the default in SCPI and may be left out.
    ScpiRows::Add(tree_, Main,
                  std::vector<ScpiKeywordRow>{
                      {"[SOURce#]:ROSCillator:SOURce",
                       {"INTernal1", "INTernal2", "EXTernal", "CLK10", "ECLTrg0", "ECLTrg1"},
                       {"INT", "INT2", "EXT", "CLK10", "ECLT0", "ECLT1"},
                       [&s] { return s.referenceSource; },
                       [&m](int code) { m.SetReferenceSource(code); }},
                      {"[SOURce#]:PM:UNIT[:ANGLe]",
                       {"DEGree", "RADian"},
                       {"DEG", "RAD"},
                       [&s] { return s.pmUnits; },
                       [&m](int code) {
                           // The unit and the source of the modulation may change only while the
                           // generator is stopped. The AM and PM on/off states further down have
                           // no such condition.
                           m.RequireStopped();
                           m.s.pmUnits = code;
                       }},
                      {"[SOURce#]:PM:SOURce",
                       {"DPORt", "INTernal", "VXI", "LBUS"},
                       {"DPOR", "INT", "VXI", "LBUS"},
                       [&s] { return s.pmSource; },
                       [&m](int code) {
                           m.RequireStopped();
                           m.s.pmSource = code;
                       }},
                  });
    ScpiRows::Add(
        tree_, Main,
        std::vector<ScpiRealRow>{
            {"[SOURce#]:ROSCillator:FREQuency:EXTernal", ScpiUnitKind::Frequency,
             [] {
                 return ScpiRange{Model::kExternalReferenceMin, Model::kExternalReferenceMax,
                                  Model::kClk10Reference};
             },
             [&s] { return s.externalReference; }, [&m](double v) { m.SetExternalReference(v); }},
        });
    ScpiRows::Add(tree_, Main,
                  std::vector<ScpiBooleanRow>{
                      {"[SOURce#]:AM:STATe", [&s] { return s.amState; },
                       [&s](bool on) { s.amState = on ? 1 : 0; }},
                      {"[SOURce#]:PM:STATe", [&s] { return s.pmState; },
                       [&s](bool on) { s.pmState = on ? 1 : 0; }},
                  });
    // The deviation is kept in degrees and reads in the current unit.
    auto deviationRange = [&s] {
        // Both limits are the same angle, 180 degrees or pi radians, so MIN and MAX always fit the
        // unit in which the query answers.
        double l = s.pmUnits == 0 ? 180.0 : std::numbers::pi;
        return ScpiRange{-l, l, 0.0};
    };
    tree_.Add(
        "[SOURce#]:PM:DEViation",
        [&m, &s, deviationRange](const ScpiCall& c) -> Reply {
            Main(c);
            ScpiValue v = ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Angle, deviationRange());
            double degrees = v.value;
            // A suffix wins over the current unit, which counts only for a bare number. With
            // radians in force 1.5708 is stored as about 90 degrees, while a value given in
            // degrees is kept as it is.
            if (v.unit == "RAD" || (v.unit.empty() && s.pmUnits == 1))
                degrees = v.value * 180.0 / std::numbers::pi;
            // Pi typed with rounded digits can come out slightly above 180: 3.14159265359 gives
            // about 180.00000000001. The slack lets it pass, and the clamp below brings it back to
            // exactly 180.
            if (std::fabs(degrees) > 180.0 + 1e-9)
                Fail(scpi::kDataOutOfRange);
            // This comes after the range test, so an impossible deviation is reported as out of
            // range even while the generator runs.
            m.RequireStopped();
            s.pmDeviationDegrees = std::clamp(degrees, -180.0, 180.0);
            return {};
        },
        [&s, deviationRange](const ScpiCall& c) -> Reply {
            Main(c);
            // The reverse of the command's conversion: 90 stored degrees are answered as about
            // 1.5708 when radians are selected. The stored value itself does not change with the
            // unit.
            double current = s.pmUnits == 0 ? s.pmDeviationDegrees
                                            : s.pmDeviationDegrees * std::numbers::pi / 180.0;
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, deviationRange(), current));
        });
}

void SimEngine::BuildTriggerAndGeneration() {
    auto& s = model.s;
    // The header has no numeric suffix, so no check is given. The row must be strict because its
    // setter stores whatever it gets: a timer of 0 s is refused before it reaches the setting.
    ScpiRows::Add(tree_, {},
                  std::vector<ScpiRealRow>{
                      {"TRIGger:SWEep:TIMer", ScpiUnitKind::Time,
                       [] {
                           return ScpiRange{1e-6, 1e6, 1e-3};
                       },
                       [&s] { return s.sweepTimer; }, [&s](double v) { s.sweepTimer = v; }, true},
                  });
    auto count = [](const ScpiParam& p) {
        double v = ScpiNumeric::Value(p, ScpiUnitKind::None, {1, kInf, 1}).value;
        // Infinity has to leave the function here. It is a legal count, but std::lround has no
        // defined result for a value that does not fit a long.
        if (v >= kInf)
            return kInf;
        // The limits apply before rounding: 0.5 passes and becomes 1, while 0.4 is refused. The
        // upper one is the largest signed 32-bit number, so the rounded count fits a long of
        // either common size.
        if (v < 0.5 || v > 2147483647.0)
            Fail(scpi::kDataOutOfRange);
        return static_cast<double>(std::lround(v));
    };
    auto countReply = [](double v) {
        // An endless count cannot be cast to an integer, so it is answered as a real; finite
        // counts are answered as whole numbers.
        return v >= kInf ? ScpiFormat::Real(kInf) : ScpiFormat::Integer(static_cast<long long>(v));
    };
    for (const auto& item :
         {std::pair{"ARM[:STARt][:LAYer#]:COUNt", &Model::Settings::armStartCount},
          std::pair{"ARM:SWEep:COUNt", &Model::Settings::armSweepCount}}) {
        // The pointer to member is copied out of item, which lasts for one turn of the loop only,
        // while the handlers live as long as the tree. Both headers thus share the same code and
        // differ in the setting they reach.
        auto value = item.second;
        tree_.Add(
            item.first,
            [&s, count, value](const ScpiCall& c) -> Reply {
                CheckSuffixes(c);
                s.*value = count(OneParam(c));
                return {};
            },
            [&s, countReply, value](const ScpiCall& c) -> Reply {
                CheckSuffixes(c);
                NoParams(c);
                return countReply(s.*value);
            });
    }
    tree_.Add("INITiate[:IMMediate]", [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // The model goes first, so if it refuses to start, the running bit stays clear. Setting
        // the bit when it was clear also latches it in the operation event register.
        model.Initiate();
        status.SetOperationCondition(status.OperationCondition() | ScpiStatus::kRunningBit);
        return {};
    });
    tree_.Add("ABORt", [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        model.Abort();
        // Only the running bit is taken away. The latched event stays until it is read or cleared,
        // because status latches rising bits and ignores falling ones.
        status.SetOperationCondition(status.OperationCondition() & ~ScpiStatus::kRunningBit);
        return {};
    });
}

void SimEngine::BuildLists() {
    BuildSegments();
    BuildSequences();
    BuildFrequencyList();
}

namespace {
// The list headers under SOURce1:LIST1 with their common part.
void AddListHeader(ScpiCommandTree& tree, const char* base, const char* rest, ScpiHandler command,
                   ScpiHandler query) {
    // The handlers are taken by value and moved on. An empty one marks the form, command or query,
    // that the header does not have.
    tree.Add(std::string(base) + rest, std::move(command), std::move(query));
}
} // namespace

void SimEngine::BuildSegments() {
    auto& m = model;
    // The handlers capture this lambda by copy, because under the default reference capture they
    // would keep a reference to a local that is gone once the method returns. They call it before
    // anything else, so a wrong list number cannot change the model.
    auto list1 = [](const ScpiCall& c) { Main(c); };
    const char* const seg = "[SOURce#]:LIST#:SEGMent";
    auto add = [this](const char* base, const char* rest, ScpiHandler command, ScpiHandler query) {
        AddListHeader(tree_, base, rest, std::move(command), std::move(query));
    };

    add(
        seg, ":SELect",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            m.SelectSegment(Name(OneParam(c)));
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            return m.selectedSegment.empty() ? "NONE" : m.selectedSegment;
        });
    add(
        seg, ":DEFine",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            m.DefineSegment(Integer(OneParam(c), 1, static_cast<long>(Model::kMaxTotalPoints)));
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            // The length reserved with DEFine, which need not be the number of points loaded;
            // VOLTage:POINts answers that one.
            return ScpiFormat::Integer(static_cast<long long>(m.SelectedSegment().reserved));
        });
    add(
        seg, ":VOLTage",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            // Without this test the loop below would run zero times and hand the model an empty
            // waveform.
            if (c.params.empty())
                Fail(scpi::kMissingParameter);
            // The limit is asked for once and not for each point, since one upload may hold up to
            // 262144 of them. For the same reason the vector gets its full size before the loop.
            double vmax = m.MaxAmplitudeVpk();
            std::vector<double> points;
            points.reserve(c.params.size());
            for (const ScpiParam& p : c.params)
                points.push_back(
                    ScpiNumeric::Value(p, ScpiUnitKind::Voltage, {-vmax, vmax, 0.0}).value);
            // The points are collected first and handed over together, so one that cannot be
            // converted leaves the segment as it was.
            m.SetSegmentVoltages(std::move(points));
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            return Reals(m.SelectedSegment().points);
        });
    add(seg, ":VOLTage:POINts", {}, [&, list1](const ScpiCall& c) -> Reply {
        list1(c);
        NoParams(c);
        return ScpiFormat::Integer(static_cast<long long>(m.SelectedSegment().points.size()));
    });
    add(seg, ":CATalog", {}, [&, list1](const ScpiCall& c) -> Reply {
        list1(c);
        NoParams(c);
        std::vector<std::string> names;
        for (const auto& g : m.segments)
            names.push_back(g.name);
        return Join(names);
    });
    add(seg, ":FREE", {}, [&, list1](const ScpiCall& c) -> Reply {
        list1(c);
        NoParams(c);
        // Free points come first in the reply and used ones second: with 100 points in use it is
        // the maximum less 100, then 100. The subtraction relies on the model keeping its total
        // within kMaxTotalPoints.
        size_t used = m.TotalPoints();
        return ScpiFormat::Integer(static_cast<long long>(Model::kMaxTotalPoints - used)) + "," +
               ScpiFormat::Integer(static_cast<long long>(used));
    });
    add(seg, ":DELete:SELected",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            // A stray parameter is refused before anything is deleted.
            NoParams(c);
            m.DeleteSelectedSegment();
            return {};
        },
        {});
    add(seg, ":DELete:ALL",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            m.DeleteAllSegments();
            return {};
        },
        {});
}

void SimEngine::BuildSequences() {
    auto& m = model;
    // Copied into the handlers for the same reason as in BuildSegments.
    auto list1 = [](const ScpiCall& c) { Main(c); };
    const char* const seq = "[SOURce#]:LIST#:SSEQuence";
    auto add = [this](const char* base, const char* rest, ScpiHandler command, ScpiHandler query) {
        AddListHeader(tree_, base, rest, std::move(command), std::move(query));
    };
    add(
        seq, ":SELect",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            m.SelectSequence(Name(OneParam(c)));
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            return m.selectedSequence.empty() ? "NONE" : m.selectedSequence;
        });
    add(
        seq, ":DEFine",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            m.DefineSequence(
                Integer(OneParam(c), 1, static_cast<long>(Model::kMaxSequenceEntries)));
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            // The reserved number of entries, not the number of segment names stored so far.
            return ScpiFormat::Integer(static_cast<long long>(m.SelectedSequence().reserved));
        });
    add(
        seq, ":SEQuence",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            if (c.params.empty())
                Fail(scpi::kMissingParameter);
            std::vector<std::string> names;
            for (const ScpiParam& p : c.params) {
                // A segment may be named bare or in quotes. The parser gives a bare name in upper
                // case and a quoted one without its quotes; a number or a block is a type error.
                if (p.type != ScpiParamType::Character && p.type != ScpiParamType::String)
                    Fail(scpi::kDataTypeError);
                names.push_back(p.text.str());
            }
            m.SetSequenceSegments(names);
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            return Join(m.SelectedSequence().segments);
        });
    add(
        seq, ":DWELl:COUNt",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            if (c.params.empty())
                Fail(scpi::kMissingParameter);
            std::vector<long> counts;
            // Each count is tested by itself against 1 and the maximum. How many counts there are
            // is not compared with the length of the sequence here; the list goes to the model as
            // it stands.
            for (const ScpiParam& p : c.params)
                counts.push_back(Integer(p, 1, Model::kMaxDwellCount));
            m.SetSequenceDwell(counts);
            return {};
        },
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            std::vector<std::string> items;
            for (int d : m.SelectedSequence().dwell)
                items.push_back(ScpiFormat::Integer(d));
            return Join(items);
        });
    add(seq, ":CATalog", {}, [&, list1](const ScpiCall& c) -> Reply {
        list1(c);
        NoParams(c);
        std::vector<std::string> names;
        for (const auto& q : m.sequences)
            names.push_back(q.name);
        return Join(names);
    });
    add(seq, ":DELete:SELected",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            m.DeleteSelectedSequence();
            return {};
        },
        {});
    add(seq, ":DELete:ALL",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            NoParams(c);
            m.DeleteAllSequences();
            return {};
        },
        {});
}

void SimEngine::BuildFrequencyList() {
    // The frequency list lives under LIST2.
    auto& m = model;
    // A local function pointer, so the handlers must capture it by copy as they do with the list1
    // lambdas.
    auto list2 = List2;
    tree_.Add(
        "[SOURce#]:LIST#:FREQuency",
        [&, list2](const ScpiCall& c) -> Reply {
            list2(c);
            if (c.params.empty())
                Fail(scpi::kMissingParameter);
            std::vector<double> points;
            // The limits are read once for the whole list. As with the segment points, all values
            // are converted before the model is touched, so a bad one keeps the old list.
            ScpiRange r{0.0, m.FrequencyMax(), 0.0};
            for (const ScpiParam& p : c.params)
                points.push_back(ScpiNumeric::Value(p, ScpiUnitKind::Frequency, r).value);
            m.SetFrequencyList(points);
            return {};
        },
        [&, list2](const ScpiCall& c) -> Reply {
            list2(c);
            NoParams(c);
            return Reals(m.frequencyList);
        });
    tree_.Add("[SOURce#]:LIST#:FREQuency:POINts", {}, [&, list2](const ScpiCall& c) -> Reply {
        list2(c);
        NoParams(c);
        return ScpiFormat::Integer(static_cast<long long>(m.frequencyList.size()));
    });
}

// OUTPut1 is the generator's own output, OUTPut2 to OUTPut4 and INPut1 and
// INPut2 belong to the companion module.
int SimEngine::OutputNumber(const ScpiCall& c) const {
    // The companion is asked for only from output 2 on. The other handlers rely on this call for
    // the whole header check, so it must come before they read a parameter or a setting.
    CheckSuffixes(c);
    int n = c.Suffix("OUTP");
    if (n > 1)
        RequireCompanion();
    return n;
}

int SimEngine::InputNumber(const ScpiCall& c) const {
    // Unlike the outputs, none of the inputs belongs to the generator itself, so the companion is
    // needed whatever the number is.
    CheckSuffixes(c);
    RequireCompanion();
    return c.Suffix("INP");
}

namespace {
void Only(bool condition) {
    // The tree has one OUTPut# node for all outputs, so it accepts headers that a certain output
    // lacks. This test refuses them afterwards, with the same error as an unknown header.
    if (!condition)
        Fail(scpi::kUndefinedHeader);
}
} // namespace

void SimEngine::BuildOutputs() {
    auto& m = model;
    auto& s = model.s;

    tree_.Add(
        "OUTPut#[:STATe]",
        [&](const ScpiCall& c) -> Reply {
            int n = OutputNumber(c);
            // Only outputs 1 and 2 can be switched; outputs 3 and 4 have an impedance but no
            // on/off state.
            Only(n <= 2);
            (n == 1 ? s.outputState : s.output2State) = Boolean(OneParam(c)) ? 1 : 0;
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            int n = OutputNumber(c);
            Only(n <= 2);
            NoParams(c);
            return ScpiFormat::Integer(n == 1 ? s.outputState : s.output2State);
        });
    tree_.Add("OUTPut#:STATe:ACTive", {}, [&](const ScpiCall& c) -> Reply {
        int n = OutputNumber(c);
        Only(n <= 2);
        NoParams(c);
        // Reads the same settings as OUTPut:STATe, so the two queries agree at all times.
        return ScpiFormat::Integer(n == 1 ? s.outputState : s.output2State);
    });
    // The check limits both rows to output 1, which is why their getters and setters need not know
    // the output number.
    ScpiRows::Add(
        tree_, [this](const ScpiCall& c) { Only(OutputNumber(c) == 1); },
        std::vector<ScpiBooleanRow>{
            {"OUTPut#:AMPLitude", [&s] { return s.outputAmplitude; },
             [&s](bool on) { s.outputAmplitude = on ? 1 : 0; }},
            {"OUTPut#:FILTer[:LPASs][:STATe]", [&s] { return s.filterState; },
             [&s](bool on) { s.filterState = on ? 1 : 0; }},
        });
    // Returning a reference lets one lookup serve both the write in the command and the read in
    // the query. Numbers other than 2, 3 and 4 fall through to the generator's own output.
    auto impedanceOf = [&s](int n) -> double& {
        switch (n) {
        case 2:
            return s.output2Impedance;
        case 3:
            return s.output3Impedance;
        case 4:
            return s.output4Impedance;
        default:
            return s.outputImpedance;
        }
    };
    tree_.Add(
        "OUTPut#:IMPedance",
        [&, impedanceOf](const ScpiCall& c) -> Reply {
            int n = OutputNumber(c);
            const ScpiParam& p = OneParam(c);
            // Output 2 alone accepts 0 ohms besides 50 and 75. If Discrete refuses the value, the
            // assignment does not take place and the old impedance remains.
            impedanceOf(n) = n == 2 ? Discrete(p, ScpiUnitKind::Resistance, {0.0, 50.0, 75.0})
                                    : Discrete(p, ScpiUnitKind::Resistance, {50.0, 75.0});
            return {};
        },
        [&, impedanceOf](const ScpiCall& c) -> Reply {
            int n = OutputNumber(c);
            // The lower limit has to match the values the command accepts: MIN is 0 on output 2
            // and 50 on the others, and DEF is the same as MIN.
            double lo = n == 2 ? 0.0 : 50.0;
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, {lo, 75.0, lo}, impedanceOf(n)));
        });
    tree_.Add(
        "OUTPut#:LOAD",
        [&](const ScpiCall& c) -> Reply {
            Only(OutputNumber(c) == 1);
            // Infinity is one of the three accepted loads. The value goes through the model, while
            // the impedance above is written straight to the settings.
            m.SetOutputLoad(Discrete(OneParam(c), ScpiUnitKind::Resistance, {50.0, 75.0, kInf}));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Only(OutputNumber(c) == 1);
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, {50.0, kInf, 50.0}, s.outputLoad));
        });
    tree_.Add(
        "OUTPut#:FILTer[:LPASs]:FREQuency",
        [&](const ScpiCall& c) -> Reply {
            Only(OutputNumber(c) == 1);
            s.filterFrequency = Discrete(OneParam(c), ScpiUnitKind::Frequency,
                                         {Model::kFilterLow, Model::kFilterHigh});
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Only(OutputNumber(c) == 1);
            // Of the two filter frequencies the lower one answers MIN, and the higher one answers
            // both MAX and DEF.
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, {Model::kFilterLow, Model::kFilterHigh, Model::kFilterHigh},
                s.filterFrequency));
        });
}

void SimEngine::BuildCompanion() {
    auto& s = model.s;
    tree_.Add(
        "OUTPut#:ATTenuation",
        [&](const ScpiCall& c) -> Reply {
            // OutputNumber has already asked for the companion by the time the number is compared,
            // so an absent companion and a wrong output give the same error.
            Only(OutputNumber(c) == 2);
            // The attenuator has two steps; a value between them takes the nearer.
            double db = Real(OneParam(c), ScpiUnitKind::None, {0.0, 20.0, 0.0});
            // The halfway point belongs to the lower step: 10 gives 0 and 10.5 gives 20. Values
            // outside 0 to 20 were refused by Real on the line before.
            s.output2Attenuation = db > 10.0 ? 20 : 0;
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Only(OutputNumber(c) == 2);
            return ScpiFormat::Integer(static_cast<long long>(
                ScpiNumeric::QueryArgument(c.params, {0, 20, 0}, s.output2Attenuation)));
        });

    tree_.Add(
        "INPut#:IMPedance",
        [&](const ScpiCall& c) -> Reply {
            int n = InputNumber(c);
            (n == 1 ? s.input1Impedance : s.input2Impedance) =
                Discrete(OneParam(c), ScpiUnitKind::Resistance, {50.0, 75.0, 1e6});
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            int n = InputNumber(c);
            // The query's range holds just the ends of the command's list, 50 ohms and 1 megohm;
            // 75 can be answered only as the present value.
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, {50.0, 1e6, 50.0}, n == 1 ? s.input1Impedance : s.input2Impedance));
        });
    tree_.Add(
        "INPut#:ATTenuation",
        [&](const ScpiCall& c) -> Reply {
            // The inputs take any whole number up to the maximum, with no rounding to steps as on
            // output 2.
            int n = InputNumber(c);
            (n == 1 ? s.input1Attenuation : s.input2Attenuation) =
                static_cast<int>(Integer(OneParam(c), 0, Model::kMaxAttenuation));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            int n = InputNumber(c);
            return ScpiFormat::Integer(static_cast<long long>(
                ScpiNumeric::QueryArgument(c.params, {0, Model::kMaxAttenuation, 0},
                                           n == 1 ? s.input1Attenuation : s.input2Attenuation)));
        });
}

void SimEngine::BuildSystem() {
    tree_.Add("SYSTem:ERRor[:NEXT]", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // NextError takes the entry out of the queue, so repeated queries walk through the errors
        // from the oldest to the newest and then keep answering 0.
        ScpiQueuedError e = status.NextError();
        return ScpiFormat::Integer(e.code) + "," + ScpiFormat::Quoted(e.message);
    });
    tree_.Add("SYSTem:ERRor:COUNt", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(static_cast<long long>(status.ErrorCount()));
    });
    tree_.Add("SYSTem:ERRor:ALL", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        std::string s;
        // The body runs at least once, so an empty queue is answered with the 0 entry and not with
        // an empty string. With two errors queued the reply holds those two and no closing 0,
        // because the count has then reached zero.
        do {
            ScpiQueuedError e = status.NextError();
            if (!s.empty())
                s.push_back(',');
            s += ScpiFormat::Integer(e.code) + "," + ScpiFormat::Quoted(e.message);
            if (e.code == 0)
                break;
        } while (status.ErrorCount() > 0);
        return s;
    });
    tree_.Add("SYSTem:VERSion", {}, [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return "1999.0";
    });

    // The range is tested before the cast, so 65536 is refused and does not wrap round to 0.
    auto reg16 = [](const ScpiParam& p) { return static_cast<uint16_t>(Integer(p, 0, 65535)); };
    tree_.Add("STATus:OPERation:CONDition", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.OperationCondition());
    });
    tree_.Add("STATus:OPERation[:EVENt]", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // Reading empties the register, so a second query gives 0 until a condition bit rises
        // again. The condition query above changes nothing.
        return ScpiFormat::Integer(status.TakeOperationEvent());
    });
    tree_.Add(
        "STATus:OPERation:ENABle",
        [this, reg16](const ScpiCall& c) -> Reply {
            status.operationEnable = reg16(OneParam(c));
            return {};
        },
        [this](const ScpiCall& c) -> Reply {
            NoParams(c);
            return ScpiFormat::Integer(status.operationEnable);
        });
    // Constant, because status keeps an event and an enable register for this group but no
    // condition register.
    tree_.Add("STATus:QUEStionable:CONDition", {}, [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return "0";
    });
    tree_.Add("STATus:QUEStionable[:EVENt]", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.TakeQuestionableEvent());
    });
    tree_.Add(
        "STATus:QUEStionable:ENABle",
        [this, reg16](const ScpiCall& c) -> Reply {
            status.questionableEnable = reg16(OneParam(c));
            return {};
        },
        [this](const ScpiCall& c) -> Reply {
            NoParams(c);
            return ScpiFormat::Integer(status.questionableEnable);
        });
    tree_.Add("STATus:PRESet", [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // Sets the two enable masks to 0; the latched events, the error queue and the ese and sre
        // masks stay.
        status.Preset();
        return {};
    });
}

// These headers act on the simulator and not on the simulated generator: they write to faults,
// options, log and the error queue and leave the model's settings alone.
void SimEngine::BuildSimulator() {
    tree_.Add(
        "SIM:DELay",
        [this](const ScpiCall& c) -> Reply {
            faults.replyDelayMs = static_cast<int>(Integer(OneParam(c), 0, 60000));
            return {};
        },
        [this](const ScpiCall& c) -> Reply {
            NoParams(c);
            return ScpiFormat::Integer(faults.replyDelayMs);
        });
    // SIM:DELay:HEADer "SOUR:FREQ:STAR?",2000 delays the responses to one
    // header; 0 ms takes the delay away.
    tree_.Add("SIM:DELay:HEADer", [this](const ScpiCall& c) -> Reply {
        if (c.params.size() < 2)
            Fail(scpi::kMissingParameter);
        if (c.params.size() > 2)
            Fail(scpi::kParameterNotAllowed);
        // The header has to come as a quoted string; a bare word or a number is a type error.
        if (c.params[0].type != ScpiParamType::String)
            Fail(scpi::kDataTypeError);
        int ms = static_cast<int>(Integer(c.params[1], 0, 3600000));
        // A bad header inside the string would otherwise surface as an undefined-header or syntax
        // error and look like a fault in the SIM header itself. It is reported as an illegal
        // parameter value instead.
        try {
            SetHeaderDelay(c.params[0].text, ms);
        } catch (const scpi::Error&) {
            Fail(scpi::kIllegalParameterValue);
        }
        return {};
    });
    tree_.Add(
        "SIM:HANG",
        [this](const ScpiCall& c) -> Reply {
            faults.hangQueries = Boolean(OneParam(c));
            return {};
        },
        [this](const ScpiCall& c) -> Reply {
            NoParams(c);
            return ScpiFormat::Integer(faults.hangQueries ? 1 : 0);
        });
    tree_.Add(
        "SIM:DROP",
        [this](const ScpiCall& c) -> Reply {
            // -1 is accepted besides the counts from 0 upwards. The upper bound also fits a long
            // of 32 bits.
            faults.dropAfterMessages = Integer(OneParam(c), -1, 2147483647L);
            return {};
        },
        [this](const ScpiCall& c) -> Reply {
            NoParams(c);
            return ScpiFormat::Integer(faults.dropAfterMessages);
        });
    tree_.Add("SIM:ERRor", [this](const ScpiCall& c) -> Reply {
        if (c.params.empty())
            Fail(scpi::kMissingParameter);
        if (c.params.size() > 2)
            Fail(scpi::kParameterNotAllowed);
        long code = Integer(c.params[0], -32768, 32767);
        // QueueError ignores code 0, so without this test the command would seem to succeed and do
        // nothing.
        if (code == 0)
            Fail(scpi::kIllegalParameterValue);
        std::string message;
        // With one parameter the message stays empty, and QueueError then fills in the standard
        // text for the code.
        if (c.params.size() == 2) {
            if (c.params[1].type != ScpiParamType::String)
                Fail(scpi::kDataTypeError);
            // Control characters would break the response framing.
            for (char ch : c.params[1].text.substr(0, 255))
                message.push_back(static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch);
        }
        // The error is queued directly and not thrown. The unit itself has succeeded, so the units
        // after it in the message still run, even when the code given is that of a command error.
        status.QueueError(static_cast<int>(code), message);
        return {};
    });
    tree_.Add(
        "SIM:COMPanion",
        [this](const ScpiCall& c) -> Reply {
            // Only the flag changes. The companion's settings keep their values while it is absent
            // and are there again when it returns.
            options.companionPresent = Boolean(OneParam(c));
            return {};
        },
        [this](const ScpiCall& c) -> Reply {
            NoParams(c);
            return ScpiFormat::Integer(options.companionPresent ? 1 : 0);
        });
    tree_.Add("SIM:STATe", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return StateText();
    });
    // Messages that begin with SIM are left out of the log, so reading it this way does not add an
    // entry.
    tree_.Add("SIM:LOG", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return LogText();
    });
    tree_.Add("SIM:LOG:CLEar", [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        log.clear();
        return {};
    });
}

void SimEngine::BuildCommon() {
    // As with the 16-bit registers, the range test comes before the cast, so 256 is an error and
    // not 0.
    auto byte = [](const ScpiCall& c) {
        return static_cast<uint8_t>(Integer(OneParam(c), 0, 255));
    };
    commonQueries_["*IDN"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // IEEE 488.2 asks for four fields separated by commas: manufacturer, model, serial number
        // and firmware level. A comma inside the serial or firmware option would therefore shift
        // the fields.
        return "ZORVANTIX,Q7720," + options.serial + "," + options.firmware;
    };
    commonCommands_["*RST"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        model.Reset();
        // The condition is cleared along with the model, so the running bit does not outlive a
        // reset. The latched events, the error queue and the enables are not cleared by this
        // handler; that is the work of *CLS and STATus:PRESet.
        status.SetOperationCondition(0);
        return {};
    };
    commonCommands_["*CLS"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        status.Clear();
        return {};
    };
    commonCommands_["*OPC"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        status.esr |= ScpiStatus::kOperationComplete; // nothing is ever pending
        return {};
    };
    // The same name stands in both tables with different effects: the command sets a bit in esr,
    // while the query answers 1 and leaves esr alone. The query flag of the unit decides which
    // table is searched.
    commonQueries_["*OPC"] = [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return "1";
    };
    // Handlers finish before the next unit is read, so there is nothing to wait for.
    commonCommands_["*WAI"] = [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return {};
    };
    commonCommands_["*TRG"] = [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return {};
    };
    // The option list names the companion module when it is fitted.
    commonQueries_["*OPT"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return options.companionPresent ? "Q7721" : "0";
    };
    commonQueries_["*TST"] = [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return "0";
    };
    commonQueries_["*ESR"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // The value is copied before the register is cleared, so the bits are reported once and a
        // second *ESR? gives 0.
        uint8_t v = status.esr;
        status.esr = 0;
        return ScpiFormat::Integer(v);
    };
    commonCommands_["*ESE"] = [this, byte](const ScpiCall& c) -> Reply {
        status.ese = byte(c);
        return {};
    };
    commonQueries_["*ESE"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.ese);
    };
    commonCommands_["*SRE"] = [this, byte](const ScpiCall& c) -> Reply {
        // Bit 6 sums up the other bits and cannot enable itself, so it is removed before storing:
        // *SRE 255 is read back as 191.
        status.sre = static_cast<uint8_t>(byte(c) & ~ScpiStatus::kServiceRequestBit);
        return {};
    };
    commonQueries_["*SRE"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.sre);
    };
    commonQueries_["*STB"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        // The message-available bit is passed as false, so this query does not count its own
        // reply. Unlike *ESR?, it clears nothing.
        return ScpiFormat::Integer(status.StatusByte(false));
    };
}

// Runs one unit and gives its reply, or nothing for a command. level is the path the header is
// looked up from, and it is rewritten for the next unit; common commands do not touch it, so
// FREQ:STAR 1;*CLS;STOP 2 still reaches FREQ:STOP. Unknown headers and refused values leave by
// scpi::Error.
std::optional<std::string> SimEngine::ExecuteUnit(const ScpiUnit& unit, bool first, ScpiPath& level,
                                                  int& delayMs) {
    // The longest delay wins and delays do not add up: units of 500 and 2000 ms in one message
    // give 2000.
    auto delay = [&delayMs](const auto& table, const auto& key) {
        if (auto it = table.find(key); it != table.end())
            delayMs = std::max(delayMs, it->second);
    };
    ScpiPath empty;
    Reply r;
    if (unit.common) {
        auto& table = unit.query ? commonQueries_ : commonCommands_;
        auto it = table.find(unit.header[0].name);
        if (it == table.end())
            Fail(scpi::kUndefinedHeader);
        // A common command has no place in the tree, so its handler gets an empty path and must
        // not ask for suffixes.
        ScpiCall call{empty, unit.params, unit.query};
        r = it->second(call);
        // Looked up after the handler, so a unit that throws adds no delay.
        delay(commonDelays_, std::pair{unit.header[0].name, unit.query});
    } else {
        // A leading colon or the start of a message sends the lookup back to the root; other units
        // continue from the level left by the one before.
        if (unit.rooted || first)
            level.clear();
        ScpiPath found;
        tree_.Resolve(level, unit.header, unit.query, found);
        // found covers only what lies below level. The handlers also need the suffixes of the
        // inherited mnemonics, so they get the joined path: after SOUR2:VOLT:OFFS 1 the unit OFFS?
        // still sees source 2.
        ScpiPath full = level;
        full.insert(full.end(), found.begin(), found.end());
        // The next unit continues where this header's last given mnemonic
        // stands: "FREQ:STAR 1;STOP 2" reaches FREQ:STOP.
        level = full;
        // Optional nodes that were not written are dropped before the last written one. For FREQ
        // 1000 the implied CW goes first and then FREQ, so a following FUNC SIN is looked up
        // beside FREQ and not below it.
        while (!level.empty() && !level.back().given)
            level.pop_back();
        if (!level.empty())
            level.pop_back();
        const ScpiNode& node = *full.back().node;
        // level has already moved on at this point, so a unit refused by its handler still sets
        // the path for the next one.
        ScpiCall call{full, unit.params, unit.query};
        r = unit.query ? node.query(call) : node.command(call);
        delay(nodeDelays_, std::pair{&node, unit.query});
    }
    // Whatever a command handler returns is dropped, so that only queries can answer.
    if (!unit.query)
        r.reset();
    return r;
}

// Called by the constructor, so a header in the options that does not resolve makes the
// construction throw.
void SimEngine::ResolveHeaderDelays() {
    for (const auto& [text, ms] : options.headerDelays)
        SetHeaderDelay(text, ms);
}

// Stores a delay under the key that ExecuteUnit looks up: the tree node, or the common name,
// together with the query flag. Short, long and rooted spellings of one header therefore share an
// entry, while FREQ? and FREQ have separate ones. The node pointers serve as keys, so nodes must
// not move once a delay is set.
void SimEngine::SetHeaderDelay(std::string_view header, int ms) {
    ScpiParser parser(header);
    ScpiUnit unit, more;
    // The text must be exactly one header without parameters. The order of the tests matters: the
    // first Next has to deliver the unit before its parameters are looked at, and the second must
    // find nothing more. "FREQ 1" and "FREQ?;FUNC?" both fail.
    if (!parser.Next(unit) || !unit.params.empty() || parser.Next(more))
        Fail(scpi::kUndefinedHeader);
    if (unit.common) {
        auto& table = unit.query ? commonQueries_ : commonCommands_;
        if (table.count(unit.header[0].name) == 0)
            Fail(scpi::kUndefinedHeader);
        commonDelays_[{unit.header[0].name, unit.query}] = ms;
    } else {
        ScpiPath path;
        tree_.Resolve({}, unit.header, unit.query, path);
        nodeDelays_[{path.back().node, unit.query}] = ms;
    }
    // A delay of 0 is stored like any other and then swept out here. That way it removes an
    // existing entry, yet an unknown header is refused for 0 as well.
    std::erase_if(nodeDelays_, [](const auto& entry) { return entry.second == 0; });
    std::erase_if(commonDelays_, [](const auto& entry) { return entry.second == 0; });
    // Worked out from both tables each time, so the flag goes off again when the last delay is
    // removed.
    faults.headerDelays = !nodeDelays_.empty() || !commonDelays_.empty();
}

// Keeps a client's message in the log; false for the simulator's own (SIM)
// messages, which the log leaves out.
bool SimEngine::LogMessage(std::string_view message) {
    size_t i = 0;
    // Leading blanks, control characters and one colon are skipped, so " :sim:log?" is recognized
    // like "SIM:LOG?". Only the start of the message counts: FREQ 1;SIM:LOG? is logged whole.
    while (i < message.size() && static_cast<unsigned char>(message[i]) <= 0x20)
        ++i;
    if (i < message.size() && message[i] == ':')
        ++i;
    std::string head;
    // The fourth character separates SIM: and SIM? from longer words that begin with the same
    // letters. The cast to unsigned char is needed because std::toupper is undefined for negative
    // values other than EOF.
    for (size_t j = i; j < message.size() && j < i + 4; ++j)
        head.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(message[j]))));
    if (head == "SIM:" || head == "SIM?")
        return false;
    // The oldest entry makes room before the new one is added, so the log never exceeds
    // kLogEntries when that is at least 1. Long messages are cut to kLogEntryLength.
    if (log.size() >= kLogEntries)
        log.pop_front();
    log.emplace_back(message.substr(0, kLogEntryLength));
    return true;
}

// Runs a message unit by unit and sends each reply to the sink as it arises, with a semicolon
// between replies. The result says whether anything was sent and how long the reply is to be
// delayed. Errors do not leave this method as scpi::Error; they go to the queue.
SimReply SimEngine::Execute(std::string_view message, const SimReplySink& sink) {
    // Logging comes before the length test, so a message that is refused as too long still shows
    // in the log.
    LogMessage(message);
    SimReply reply;
    if (message.size() > options.maxMessage) {
        status.QueueError(scpi::kCommandError);
        return reply;
    }
    const size_t limit = SimInstrument::ReplyLimit(options.maxMessage);
    size_t replied = 0;
    ScpiParser parser(message);
    ScpiPath level;
    ScpiUnit unit;
    for (bool first = true;; first = false) {
        try {
            if (!parser.Next(unit))
                break;
        } catch (const scpi::Error& e) {
            // A unit that cannot be parsed ends the message, but the replies of the units before
            // it have already been sent and stay valid.
            status.QueueError(e.code, e.message);
            break;
        }
        std::optional<std::string> response;
        try {
            response = ExecuteUnit(unit, first, level, reply.delayMs);
        } catch (const scpi::Error& e) {
            status.QueueError(e.code, e.message);
            // A command error, such as an undefined header, ends the message. Other errors, such
            // as a value out of range, skip only this unit, and the loop goes on with the next
            // one.
            if (scpi::IsCommandError(e.code))
                break;
        }
        if (!response)
            continue;
        // A response past the bound is not given: a message of many long
        // queries cannot make the instrument buffer without end.
        size_t size = response->size() + (reply.responded ? 1 : 0);
        // The test subtracts instead of adding, so it cannot overflow; replied never passes limit
        // because a size is added only after it has fitted. The separator is counted too: with a
        // limit of 100 and 95 sent, a second reply of 5 characters needs 6 and is refused.
        if (size > limit - replied) {
            status.QueueError(scpi::kOutOfMemory);
            break;
        }
        if (reply.responded) {
            // A named string, because the sink takes its piece by non-const reference and a
            // temporary would not bind to it.
            std::string separator = ";";
            sink(separator);
        }
        // The size was taken before this call, since the sink gets the string itself and may
        // change it or move its contents away.
        sink(*response);
        replied += size;
        reply.responded = true;
    }
    return reply;
}

// Collects the pieces into one string for callers that need no sink; the delay is dropped. No
// value means that no query was answered, which is different from a query with an empty reply.
std::optional<std::string> SimEngine::Execute(std::string_view message) {
    std::string text;
    SimReply reply = Execute(message, [&text](std::string& piece) { text += piece; });
    if (!reply.responded)
        return std::nullopt;
    return text;
}

// Gives the entries from the oldest to the newest as quoted strings with commas between them. A
// line feed kept from the original message becomes a space, so the reply stays on one line.
std::string SimEngine::LogText() const {
    std::string s;
    for (const auto& entry : log) {
        if (!s.empty())
            s.push_back(',');
        std::string printable;
        for (char ch : entry)
            printable.push_back(static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch);
        s += ScpiFormat::Quoted(printable);
    }
    return s;
}

// Gives the whole state as key=value pairs joined by semicolons. Nothing is used up by reading it:
// esr is not cleared and the errors stay queued, unlike with *ESR? and SYSTem:ERRor?.
std::string SimEngine::StateText() {
    const auto& s = model.s;
    std::vector<std::pair<std::string, std::string>> kv;
    // The pairs are kept in a vector, so the text lists them in the order of these calls.
    auto put = [&](const char* key, std::string value) { kv.emplace_back(key, std::move(value)); };
    put("running", model.running ? "1" : "0");
    // The stored code is used as an index directly, so a setter must never store a code beyond the
    // end of its table.
    put("function", kFunctionReplies[s.function]);
    put("user", s.userFunction);
    put("freqmode", kModeReplies[s.frequencyMode]);
    put("frequency", Number(s.frequency));
    put("start", Number(s.start));
    put("stop", Number(s.stop));
    put("center", Number(s.center));
    put("span", Number(s.span));
    put("sweeptime", Number(s.sweepTime));
    put("direction", s.sweepDirection ? "DOWN" : "UP");
    put("spacing", s.sweepSpacing ? "LIN" : "LOG");
    put("range", std::to_string(s.frequencyRange));
    put("rosc", kReferenceReplies[s.referenceSource]);
    put("extref", Number(s.externalReference));
    put("fsk", Number(s.fsk1) + "," + Number(s.fsk2));
    put("fsksource", kFskSourceReplies[s.fskSource]);
    put("trigsource", kTriggerReplies[s.sweepTriggerSource]);
    put("output", std::to_string(s.outputState));
    put("outputampl", std::to_string(s.outputAmplitude));
    // This figure is in the selected unit, which the next pair names. The vpk pair gives the
    // stored level and does not change with the unit.
    put("amplitude", Number(model.AmplitudeIn(s.voltageUnit)));
    put("unit", kUnitReplies[s.voltageUnit]);
    put("vpk", Number(s.amplitudeVpk));
    put("offset", Number(s.offset));
    put("impedance", Number(s.outputImpedance));
    put("load", s.outputLoad >= kInf ? "INF" : Number(s.outputLoad));
    put("filter", std::to_string(s.filterState));
    put("filterfreq", Number(s.filterFrequency));
    put("polarity", s.rampPolarity ? "INV" : "NORM");
    put("am", std::to_string(s.amState));
    put("pm", std::to_string(s.pmState));
    put("pmsource", kPmSourceReplies[s.pmSource]);
    put("pmunit", s.pmUnits ? "RAD" : "DEG");
    // Printed in degrees even when pmunit says RAD, because it is the stored value; the
    // PM:DEViation query converts it.
    put("pmdeviation", Number(s.pmDeviationDegrees));
    put("companion", options.companionPresent ? "1" : "0");
    put("offset2", Number(s.secondaryOffset));
    put("inp1imp", Number(s.input1Impedance));
    put("inp2imp", Number(s.input2Impedance));
    put("inp1att", std::to_string(s.input1Attenuation));
    put("inp2att", std::to_string(s.input2Attenuation));
    put("outp2imp", Number(s.output2Impedance));
    put("outp3imp", Number(s.output3Impedance));
    put("outp4imp", Number(s.output4Impedance));
    put("outp2att", std::to_string(s.output2Attenuation));
    put("outp2state", std::to_string(s.output2State));
    std::vector<std::string> names;
    for (const auto& g : model.segments)
        names.push_back(g.name);
    put("segments", Join(names));
    // The vector is used again for the sequences, so the segment names have to go first.
    names.clear();
    for (const auto& q : model.sequences)
        names.push_back(q.name);
    put("sequences", Join(names));
    // The number of points only; the values are read with the LIST2:FREQuency query.
    put("freqlist", std::to_string(model.frequencyList.size()));
    put("esr", std::to_string(status.esr));
    put("stb", std::to_string(status.StatusByte(false)));
    std::vector<std::string> codes;
    // ErrorCodes gives a copy of the codes, so the queue can be listed here without taking entries
    // out.
    for (int code : status.ErrorCodes())
        codes.push_back(std::to_string(code));
    put("errors", Join(codes));
    put("delay", std::to_string(faults.replyDelayMs));
    put("hang", faults.hangQueries ? "1" : "0");
    put("drop", std::to_string(faults.dropAfterMessages));
    std::string text;
    for (const auto& [k, v] : kv) {
        if (!text.empty())
            text.push_back(';');
        text += k + "=" + v;
    }
    return text;
}
