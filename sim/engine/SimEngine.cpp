#include "sim/engine/SimEngine.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>

#include "sim/engine/ScpiError.h"
#include "sim/engine/ScpiFormat.h"
#include "sim/engine/ScpiNumeric.h"

namespace {

using Params = std::vector<ScpiParam>;
using Reply = std::optional<std::string>;
using Model = GeneratorModel;

constexpr double kInf = ScpiNumeric::kInfinity;

void Fail(int code) {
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
    std::string shortForm, longForm;
    for (char c : pattern) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == u)
            shortForm.push_back(u);
        longForm.push_back(u);
    }
    if (text == shortForm || text == longForm)
        return true;
    if (pattern.size() >= 2 && pattern.back() == '1' &&
        !std::isdigit(static_cast<unsigned char>(pattern[pattern.size() - 2]))) {
        shortForm.pop_back();
        longForm.pop_back();
        return text == shortForm || text == longForm;
    }
    return false;
}

int Keyword(const ScpiParam& p, std::initializer_list<std::string_view> patterns) {
    if (p.type != ScpiParamType::Character)
        Fail(scpi::kDataTypeError);
    int i = 0;
    for (auto pattern : patterns) {
        if (KeywordMatches(pattern, p.text))
            return i;
        ++i;
    }
    Fail(scpi::kIllegalParameterValue);
    return -1;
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
    return std::lround(p.number) != 0;
}

double Real(const ScpiParam& p, ScpiUnitKind kind, const ScpiRange& range) {
    double v = ScpiNumeric::Value(p, kind, range).value;
    if (v < range.min - 1e-9 * std::fabs(range.min) || v > range.max + 1e-9 * std::fabs(range.max))
        Fail(scpi::kDataOutOfRange);
    return std::clamp(v, range.min, range.max);
}

long Integer(const ScpiParam& p, long min, long max) {
    ScpiRange range{static_cast<double>(min), static_cast<double>(max), static_cast<double>(min)};
    double v = ScpiNumeric::Value(p, ScpiUnitKind::None, range).value;
    if (v < min - 0.5 || v >= max + 0.5)
        Fail(scpi::kDataOutOfRange);
    return std::lround(v);
}

// One of a few allowed values (impedances, filter cut-offs); anything else
// is an illegal value.
double Discrete(const ScpiParam& p, ScpiUnitKind kind, std::initializer_list<double> allowed) {
    double lo = *allowed.begin(), hi = *allowed.begin();
    for (double a : allowed) {
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    double v = ScpiNumeric::Value(p, kind, {lo, hi, lo}).value;
    for (double a : allowed)
        if (std::fabs(v - a) <= 1e-9 * std::max(1.0, std::fabs(a)))
            return a;
    Fail(scpi::kIllegalParameterValue);
    return 0.0;
}

std::string Name(const ScpiParam& p) {
    if (p.type != ScpiParamType::Character && p.type != ScpiParamType::String)
        Fail(scpi::kDataTypeError);
    return GeneratorModel::CheckName(p.text);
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
    CheckSuffixes(c);
    if (c.Suffix("SOUR") != 1 || c.Suffix("OUTP") != 1 || c.Suffix("LIST") != 1)
        Fail(scpi::kUndefinedHeader);
}

const char* const kFunctionReplies[] = {"DC", "SIN", "SQU", "TRI", "RAMP", "USER"};
const char* const kModeReplies[] = {"CW", "FIX", "SWE", "LIST", "FSK"};
const char* const kUnitReplies[] = {"DBM", "V", "VPK", "VPP", "VRMS", "W"};
const char* const kReferenceReplies[] = {"INT", "INT2", "EXT", "CLK10", "ECLT0", "ECLT1"};
const char* const kFskSourceReplies[] = {"EXT",   "TTLT0", "TTLT1", "TTLT2", "TTLT3",
                                         "TTLT4", "TTLT5", "TTLT6", "TTLT7"};
const char* const kTriggerReplies[] = {"BUS", "HOLD", "LINK", "TIM"};
const char* const kPmSourceReplies[] = {"DPOR", "INT", "VXI", "LBUS"};

int UnitCode(const std::string& base) {
    for (int i = 0; i < 6; ++i)
        if (base == kUnitReplies[i])
            return i == GeneratorModel::kVolt ? GeneratorModel::kVolt : i;
    return -1;
}

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

} // namespace

SimEngine::SimEngine(SimOptions o)
    : options(std::move(o)), status(options.errorQueueDepth),
      model([this](int code) { status.QueueError(code); }) {
    Build();
    ResolveHeaderDelays();
}

void SimEngine::RequireCompanion() const {
    if (!options.companionPresent)
        Fail(scpi::kUndefinedHeader);
}

void SimEngine::Build() {
    BuildSource();
    BuildLists();
    BuildOutputs();
    BuildSystem();
    BuildSimulator();
    BuildCommon();
}

void SimEngine::BuildSource() {
    auto& m = model;
    auto& s = model.s;
    const char* const freq = "[SOURce#]:FREQuency#";

    tree_.Add(
        "[SOURce#]:FUNCtion[:SHAPe]",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetFunction(
                Keyword(OneParam(c), {"DC", "SINusoid", "SQUare", "TRIangle", "RAMP", "USER"}));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return kFunctionReplies[s.function];
        });
    tree_.Add(
        "[SOURce#]:FUNCtion:USER",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetUserFunction(Name(OneParam(c)));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return s.userFunction.empty() ? "NONE" : s.userFunction;
        });

    auto frequencyRange = [&] { return ScpiRange{0.0, m.FrequencyMax(), 1000.0}; };
    auto cw = [&, frequencyRange](const ScpiCall& c) -> Reply {
        Main(c);
        m.SetFrequency(
            ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Frequency, frequencyRange()).value);
        return {};
    };
    auto cwQuery = [&, frequencyRange](const ScpiCall& c) -> Reply {
        Main(c);
        return ScpiFormat::Real(
            ScpiNumeric::QueryArgument(c.params, frequencyRange(), s.frequency));
    };
    tree_.Add(std::string(freq) + "[:CW]", cw, cwQuery);
    tree_.Add(std::string(freq) + ":FIXed", cw, cwQuery);
    tree_.Add(
        std::string(freq) + ":MODE",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            int mode = Keyword(OneParam(c), {"CW", "FIXed", "SWEep", "LIST", "FSKey"});
            m.SetFrequencyMode(mode);
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return kModeReplies[s.frequencyMode];
        });

    struct SweepItem {
        const char* header;
        void (GeneratorModel::*set)(double);
        double GeneratorModel::Settings::*value;
        bool span;
    };
    const SweepItem sweep[] = {{":STARt", &Model::SetStart, &Model::Settings::start, false},
                               {":STOP", &Model::SetStop, &Model::Settings::stop, false},
                               {":CENTer", &Model::SetCenter, &Model::Settings::center, false},
                               {":SPAN", &Model::SetSpan, &Model::Settings::span, true}};
    for (const SweepItem& item : sweep) {
        auto range = [&m, span = item.span] {
            double fmax = m.FrequencyMax();
            return ScpiRange{span ? -fmax : 0.0, fmax, 0.0};
        };
        tree_.Add(
            std::string(freq) + item.header,
            [&m, range, set = item.set](const ScpiCall& c) -> Reply {
                Main(c);
                (m.*set)(ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Frequency, range()).value);
                return {};
            },
            [&m, range, value = item.value](const ScpiCall& c) -> Reply {
                Main(c);
                // A negative span (start above stop) is a legal setting, so
                // SPAN? MIN says so.
                return ScpiFormat::Real(ScpiNumeric::QueryArgument(c.params, range(), m.s.*value));
            });
    }
    tree_.Add(
        std::string(freq) + ":RANGe",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetFrequencyRange(static_cast<int>(Integer(OneParam(c), 0, 1)));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            return ScpiFormat::Integer(static_cast<long long>(
                ScpiNumeric::QueryArgument(c.params, {0, 1, 0}, s.frequencyRange)));
        });
    tree_.Add(
        std::string(freq) + ":FSKey",
        [&, frequencyRange](const ScpiCall& c) -> Reply {
            Main(c);
            if (c.params.size() < 2)
                Fail(scpi::kMissingParameter);
            if (c.params.size() > 2)
                Fail(scpi::kParameterNotAllowed);
            ScpiRange r = frequencyRange();
            m.SetFsk(ScpiNumeric::Value(c.params[0], ScpiUnitKind::Frequency, r).value,
                     ScpiNumeric::Value(c.params[1], ScpiUnitKind::Frequency, r).value);
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return ScpiFormat::Real(s.fsk1) + "," + ScpiFormat::Real(s.fsk2);
        });
    tree_.Add(
        std::string(freq) + ":FSKey:SOURce",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            int code = Keyword(OneParam(c), {"EXTernal", "TTLTrg0", "TTLTrg1", "TTLTrg2", "TTLTrg3",
                                             "TTLTrg4", "TTLTrg5", "TTLTrg6", "TTLTrg7"});
            m.RequireStopped();
            s.fskSource = code;
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return kFskSourceReplies[s.fskSource];
        });

    // Amplitude, offset and their unit.
    auto amplitudeRange = [&](int unit) {
        return ScpiRange{m.AmplitudeMinIn(unit), m.AmplitudeMaxIn(unit), m.AmplitudeMinIn(unit)};
    };
    tree_.Add(
        "[SOURce#]:VOLTage[:LEVel][:IMMediate][:AMPLitude]",
        [&, amplitudeRange](const ScpiCall& c) -> Reply {
            Main(c);
            ScpiValue v = ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Amplitude,
                                             amplitudeRange(s.voltageUnit));
            int unit = v.unit.empty() ? s.voltageUnit : UnitCode(v.unit);
            if (v.keyword) {
                // MIN and MAX name the limits exactly; no conversion slack.
                ScpiRange r = amplitudeRange(unit);
                m.SetAmplitude(std::clamp(v.value, r.min, r.max), unit);
            } else {
                m.SetAmplitude(v.value, unit);
            }
            return {};
        },
        [&, amplitudeRange](const ScpiCall& c) -> Reply {
            Main(c);
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, amplitudeRange(s.voltageUnit), m.AmplitudeIn(s.voltageUnit)));
        });
    tree_.Add(
        "[SOURce#]:VOLTage[:LEVel][:IMMediate][:AMPLitude]:UNIT[:VOLTage]",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetVoltageUnit(Keyword(OneParam(c), {"DBM", "V", "VPK", "VPP", "VRMS", "W"}));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return kUnitReplies[s.voltageUnit];
        });
    tree_.Add(
        "[SOURce#]:VOLTage[:LEVel][:IMMediate]:OFFSet",
        [&](const ScpiCall& c) -> Reply {
            CheckSuffixes(c);
            if (c.Suffix("SOUR") == 2) {
                RequireCompanion();
                s.secondaryOffset =
                    Real(OneParam(c), ScpiUnitKind::Voltage,
                         {-Model::kSecondaryOffsetLimit, Model::kSecondaryOffsetLimit, 0.0});
                return {};
            }
            double limit = m.OffsetMax();
            m.SetOffset(
                ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Voltage, {-limit, limit, 0.0}).value);
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            CheckSuffixes(c);
            if (c.Suffix("SOUR") == 2) {
                RequireCompanion();
                double l = Model::kSecondaryOffsetLimit;
                return ScpiFormat::Real(
                    ScpiNumeric::QueryArgument(c.params, {-l, l, 0.0}, s.secondaryOffset));
            }
            double limit = m.OffsetMax();
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, {-limit, limit, 0.0}, s.offset));
        });

    // Sweep.
    tree_.Add(
        "[SOURce#]:SWEep:TIME",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetSweepTime(ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Time,
                                              {Model::kSweepTimeMin, Model::kSweepTimeMax, 1.0})
                               .value);
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, {Model::kSweepTimeMin, Model::kSweepTimeMax, 1.0}, s.sweepTime));
        });

    // Keyword settings that only hold a code.
    struct KeywordItem {
        const char* header;
        std::initializer_list<std::string_view> keywords;
        std::vector<const char*> replies;
        int GeneratorModel::Settings::*value;
        bool stopped; // may not change while generating
    };
    const KeywordItem keywordItems[] = {
        {"[SOURce#]:SWEep:DIRection",
         {"UP", "DOWN"},
         {"UP", "DOWN"},
         &Model::Settings::sweepDirection,
         false},
        {"[SOURce#]:SWEep:SPACing",
         {"LOGarithmic", "LINear"},
         {"LOG", "LIN"},
         &Model::Settings::sweepSpacing,
         true},
        {"[SOURce#]:RAMP:POLarity",
         {"NORMal", "INVerted"},
         {"NORM", "INV"},
         &Model::Settings::rampPolarity,
         true},
        {"[SOURce#]:PM:UNIT[:ANGLe]",
         {"DEGree", "RADian"},
         {"DEG", "RAD"},
         &Model::Settings::pmUnits,
         true},
        {"[SOURce#]:PM:SOURce",
         {"DPORt", "INTernal", "VXI", "LBUS"},
         {"DPOR", "INT", "VXI", "LBUS"},
         &Model::Settings::pmSource,
         true},
        {"[SOURce#]:LIST#:FORMat[:DATA]",
         {"ASCii", "PACKed"},
         {"ASC", "PACK"},
         &Model::Settings::listFormat,
         false},
        {"TRIGger:SWEep:SOURce",
         {"BUS", "HOLD", "LINK", "TIMer"},
         {"BUS", "HOLD", "LINK", "TIM"},
         &Model::Settings::sweepTriggerSource,
         false},
    };
    for (const KeywordItem& item : keywordItems) {
        std::vector<std::string> keywords(item.keywords.begin(), item.keywords.end());
        std::string header = item.header;
        bool list = header.find("LIST") != std::string::npos;
        auto check = [list](const ScpiCall& c) {
            CheckSuffixes(c);
            if (c.Suffix("SOUR") != 1 || (list && c.Suffix("LIST") != 2) ||
                (!list && c.Suffix("LIST") != 1))
                Fail(scpi::kUndefinedHeader);
        };
        tree_.Add(
            header,
            [&m, keywords, check, value = item.value,
             stopped = item.stopped](const ScpiCall& c) -> Reply {
                check(c);
                const ScpiParam& p = OneParam(c);
                if (p.type != ScpiParamType::Character)
                    Fail(scpi::kDataTypeError);
                for (size_t i = 0; i < keywords.size(); ++i)
                    if (KeywordMatches(keywords[i], p.text)) {
                        if (stopped)
                            m.RequireStopped();
                        m.s.*value = static_cast<int>(i);
                        return {};
                    }
                Fail(scpi::kIllegalParameterValue);
                return {};
            },
            [&m, check, replies = item.replies, value = item.value](const ScpiCall& c) -> Reply {
                check(c);
                NoParams(c);
                return replies[static_cast<size_t>(m.s.*value)];
            });
    }

    tree_.Add(
        "TRIGger:SWEep:TIMer",
        [&](const ScpiCall& c) -> Reply {
            s.sweepTimer = Real(OneParam(c), ScpiUnitKind::Time, {1e-6, 1e6, 1e-3});
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, {1e-6, 1e6, 1e-3}, s.sweepTimer));
        });
    auto count = [](const ScpiParam& p) {
        double v = ScpiNumeric::Value(p, ScpiUnitKind::None, {1, kInf, 1}).value;
        if (v >= kInf)
            return kInf;
        if (v < 0.5 || v > 2147483647.0)
            Fail(scpi::kDataOutOfRange);
        return static_cast<double>(std::lround(v));
    };
    auto countReply = [](double v) {
        return v >= kInf ? ScpiFormat::Real(kInf) : ScpiFormat::Integer(static_cast<long long>(v));
    };
    tree_.Add(
        "ARM[:STARt][:LAYer#]:COUNt",
        [&, count](const ScpiCall& c) -> Reply {
            CheckSuffixes(c);
            s.armStartCount = count(OneParam(c));
            return {};
        },
        [&, countReply](const ScpiCall& c) -> Reply {
            CheckSuffixes(c);
            NoParams(c);
            return countReply(s.armStartCount);
        });
    tree_.Add(
        "ARM:SWEep:COUNt",
        [&, count](const ScpiCall& c) -> Reply {
            s.armSweepCount = count(OneParam(c));
            return {};
        },
        [&, countReply](const ScpiCall& c) -> Reply {
            NoParams(c);
            return countReply(s.armSweepCount);
        });

    // Reference oscillator.
    tree_.Add(
        "[SOURce#]:ROSCillator:SOURce",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetReferenceSource(Keyword(OneParam(c), {"INTernal1", "INTernal2", "EXTernal",
                                                       "CLK10", "ECLTrg0", "ECLTrg1"}));
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            NoParams(c);
            return kReferenceReplies[s.referenceSource];
        });
    tree_.Add(
        "[SOURce#]:ROSCillator:FREQuency:EXTernal",
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            m.SetExternalReference(
                ScpiNumeric::Value(OneParam(c), ScpiUnitKind::Frequency,
                                   {Model::kExternalReferenceMin, Model::kExternalReferenceMax,
                                    Model::kClk10Reference})
                    .value);
            return {};
        },
        [&](const ScpiCall& c) -> Reply {
            Main(c);
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params,
                                           {Model::kExternalReferenceMin,
                                            Model::kExternalReferenceMax, Model::kClk10Reference},
                                           s.externalReference));
        });

    // Modulation.
    auto onOff = [&](const char* header, int GeneratorModel::Settings::*value) {
        tree_.Add(
            header,
            [&m, value](const ScpiCall& c) -> Reply {
                Main(c);
                m.s.*value = Boolean(OneParam(c)) ? 1 : 0;
                return {};
            },
            [&m, value](const ScpiCall& c) -> Reply {
                Main(c);
                NoParams(c);
                return ScpiFormat::Integer(m.s.*value);
            });
    };
    onOff("[SOURce#]:AM:STATe", &Model::Settings::amState);
    onOff("[SOURce#]:PM:STATe", &Model::Settings::pmState);
    auto deviationRange = [&] {
        double l = s.pmUnits == 0 ? 180.0 : std::numbers::pi;
        return ScpiRange{-l, l, 0.0};
    };
    tree_.Add(
        "[SOURce#]:PM:DEViation",
        [&, deviationRange](const ScpiCall& c) -> Reply {
            Main(c);
            const ScpiParam& p = OneParam(c);
            ScpiValue v = ScpiNumeric::Value(p, ScpiUnitKind::Angle, deviationRange());
            double degrees = v.value;
            if (v.unit == "RAD" || (v.unit.empty() && s.pmUnits == 1))
                degrees = v.value * 180.0 / std::numbers::pi;
            if (std::fabs(degrees) > 180.0 + 1e-9)
                Fail(scpi::kDataOutOfRange);
            m.RequireStopped();
            s.pmDeviationDegrees = std::clamp(degrees, -180.0, 180.0);
            return {};
        },
        [&, deviationRange](const ScpiCall& c) -> Reply {
            Main(c);
            double current = s.pmUnits == 0 ? s.pmDeviationDegrees
                                            : s.pmDeviationDegrees * std::numbers::pi / 180.0;
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, deviationRange(), current));
        });

    // Generation.
    tree_.Add("INITiate[:IMMediate]", [&](const ScpiCall& c) -> Reply {
        NoParams(c);
        m.Initiate();
        status.SetOperationCondition(status.OperationCondition() | ScpiStatus::kRunningBit);
        return {};
    });
    tree_.Add("ABORt", [&](const ScpiCall& c) -> Reply {
        NoParams(c);
        m.Abort();
        status.SetOperationCondition(status.OperationCondition() & ~ScpiStatus::kRunningBit);
        return {};
    });
}

void SimEngine::BuildLists() {
    auto& m = model;
    auto list1 = [](const ScpiCall& c) { Main(c); };
    const char* const seg = "[SOURce#]:LIST#:SEGMent";
    const char* const seq = "[SOURce#]:LIST#:SSEQuence";
    auto add = [&](const char* base, const char* rest, ScpiHandler command, ScpiHandler query) {
        tree_.Add(std::string(base) + rest, std::move(command), std::move(query));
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
            return ScpiFormat::Integer(static_cast<long long>(m.SelectedSegment().reserved));
        });
    add(
        seg, ":VOLTage",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
            if (c.params.empty())
                Fail(scpi::kMissingParameter);
            double vmax = m.MaxAmplitudeVpk();
            std::vector<double> points;
            points.reserve(c.params.size());
            for (const ScpiParam& p : c.params)
                points.push_back(
                    ScpiNumeric::Value(p, ScpiUnitKind::Voltage, {-vmax, vmax, 0.0}).value);
            m.SetSegmentVoltages(points);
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
        size_t used = m.TotalPoints();
        return ScpiFormat::Integer(static_cast<long long>(Model::kMaxTotalPoints - used)) + "," +
               ScpiFormat::Integer(static_cast<long long>(used));
    });
    add(seg, ":DELete:SELected",
        [&, list1](const ScpiCall& c) -> Reply {
            list1(c);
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
                if (p.type != ScpiParamType::Character && p.type != ScpiParamType::String)
                    Fail(scpi::kDataTypeError);
                names.push_back(p.text);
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

    // The frequency list lives under LIST2.
    auto list2 = [](const ScpiCall& c) {
        CheckSuffixes(c);
        if (c.Suffix("SOUR") != 1 || c.Suffix("LIST") != 2)
            Fail(scpi::kUndefinedHeader);
    };
    tree_.Add(
        "[SOURce#]:LIST#:FREQuency",
        [&, list2](const ScpiCall& c) -> Reply {
            list2(c);
            if (c.params.empty())
                Fail(scpi::kMissingParameter);
            std::vector<double> points;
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

void SimEngine::BuildOutputs() {
    auto& m = model;
    auto& s = model.s;
    // OUTPut1 is the generator's own output, OUTPut2 to OUTPut4 and INPut1
    // and INPut2 belong to the companion module.
    auto output = [this](const ScpiCall& c) {
        CheckSuffixes(c);
        int n = c.Suffix("OUTP");
        if (n > 1)
            RequireCompanion();
        return n;
    };
    auto input = [this](const ScpiCall& c) {
        CheckSuffixes(c);
        RequireCompanion();
        return c.Suffix("INP");
    };
    auto only = [](bool condition) {
        if (!condition)
            Fail(scpi::kUndefinedHeader);
    };

    tree_.Add(
        "OUTPut#[:STATe]",
        [&, output, only](const ScpiCall& c) -> Reply {
            int n = output(c);
            only(n <= 2);
            (n == 1 ? s.outputState : s.output2State) = Boolean(OneParam(c)) ? 1 : 0;
            return {};
        },
        [&, output, only](const ScpiCall& c) -> Reply {
            int n = output(c);
            only(n <= 2);
            NoParams(c);
            return ScpiFormat::Integer(n == 1 ? s.outputState : s.output2State);
        });
    tree_.Add("OUTPut#:STATe:ACTive", {}, [&, output, only](const ScpiCall& c) -> Reply {
        int n = output(c);
        only(n <= 2);
        NoParams(c);
        return ScpiFormat::Integer(n == 1 ? s.outputState : s.output2State);
    });
    tree_.Add(
        "OUTPut#:AMPLitude",
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            s.outputAmplitude = Boolean(OneParam(c)) ? 1 : 0;
            return {};
        },
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            NoParams(c);
            return ScpiFormat::Integer(s.outputAmplitude);
        });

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
        [&, output, impedanceOf](const ScpiCall& c) -> Reply {
            int n = output(c);
            const ScpiParam& p = OneParam(c);
            impedanceOf(n) = n == 2 ? Discrete(p, ScpiUnitKind::Resistance, {0.0, 50.0, 75.0})
                                    : Discrete(p, ScpiUnitKind::Resistance, {50.0, 75.0});
            return {};
        },
        [&, output, impedanceOf](const ScpiCall& c) -> Reply {
            int n = output(c);
            double lo = n == 2 ? 0.0 : 50.0;
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, {lo, 75.0, lo}, impedanceOf(n)));
        });
    tree_.Add(
        "OUTPut#:LOAD",
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            m.SetOutputLoad(Discrete(OneParam(c), ScpiUnitKind::Resistance, {50.0, 75.0, kInf}));
            return {};
        },
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            return ScpiFormat::Real(
                ScpiNumeric::QueryArgument(c.params, {50.0, kInf, 50.0}, s.outputLoad));
        });
    tree_.Add(
        "OUTPut#:FILTer[:LPASs][:STATe]",
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            s.filterState = Boolean(OneParam(c)) ? 1 : 0;
            return {};
        },
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            NoParams(c);
            return ScpiFormat::Integer(s.filterState);
        });
    tree_.Add(
        "OUTPut#:FILTer[:LPASs]:FREQuency",
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            s.filterFrequency = Discrete(OneParam(c), ScpiUnitKind::Frequency,
                                         {Model::kFilterLow, Model::kFilterHigh});
            return {};
        },
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 1);
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, {Model::kFilterLow, Model::kFilterHigh, Model::kFilterHigh},
                s.filterFrequency));
        });
    tree_.Add(
        "OUTPut#:ATTenuation",
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 2);
            // The attenuator has two steps; a value between them takes the nearer.
            double db = Real(OneParam(c), ScpiUnitKind::None, {0.0, 20.0, 0.0});
            s.output2Attenuation = db > 10.0 ? 20 : 0;
            return {};
        },
        [&, output, only](const ScpiCall& c) -> Reply {
            only(output(c) == 2);
            return ScpiFormat::Integer(static_cast<long long>(
                ScpiNumeric::QueryArgument(c.params, {0, 20, 0}, s.output2Attenuation)));
        });

    tree_.Add(
        "INPut#:IMPedance",
        [&, input](const ScpiCall& c) -> Reply {
            int n = input(c);
            (n == 1 ? s.input1Impedance : s.input2Impedance) =
                Discrete(OneParam(c), ScpiUnitKind::Resistance, {50.0, 75.0, 1e6});
            return {};
        },
        [&, input](const ScpiCall& c) -> Reply {
            int n = input(c);
            return ScpiFormat::Real(ScpiNumeric::QueryArgument(
                c.params, {50.0, 1e6, 50.0}, n == 1 ? s.input1Impedance : s.input2Impedance));
        });
    tree_.Add(
        "INPut#:ATTenuation",
        [&, input](const ScpiCall& c) -> Reply {
            int n = input(c);
            (n == 1 ? s.input1Attenuation : s.input2Attenuation) =
                static_cast<int>(Integer(OneParam(c), 0, Model::kMaxAttenuation));
            return {};
        },
        [&, input](const ScpiCall& c) -> Reply {
            int n = input(c);
            return ScpiFormat::Integer(static_cast<long long>(
                ScpiNumeric::QueryArgument(c.params, {0, Model::kMaxAttenuation, 0},
                                           n == 1 ? s.input1Attenuation : s.input2Attenuation)));
        });
}

void SimEngine::BuildSystem() {
    tree_.Add("SYSTem:ERRor[:NEXT]", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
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

    auto reg16 = [](const ScpiParam& p) { return static_cast<uint16_t>(Integer(p, 0, 65535)); };
    tree_.Add("STATus:OPERation:CONDition", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.OperationCondition());
    });
    tree_.Add("STATus:OPERation[:EVENt]", {}, [this](const ScpiCall& c) -> Reply {
        NoParams(c);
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
        status.Preset();
        return {};
    });
}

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
        if (code == 0)
            Fail(scpi::kIllegalParameterValue);
        std::string message;
        if (c.params.size() == 2) {
            if (c.params[1].type != ScpiParamType::String)
                Fail(scpi::kDataTypeError);
            // Control characters would break the response framing.
            for (char ch : c.params[1].text.substr(0, 255))
                message.push_back(static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch);
        }
        status.QueueError(static_cast<int>(code), message);
        return {};
    });
    tree_.Add(
        "SIM:COMPanion",
        [this](const ScpiCall& c) -> Reply {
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
    auto byte = [](const ScpiCall& c) {
        return static_cast<uint8_t>(Integer(OneParam(c), 0, 255));
    };
    commonQueries_["*IDN"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return "ZORVANTIX,Q7720," + options.serial + "," + options.firmware;
    };
    commonCommands_["*RST"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        model.Reset();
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
    commonQueries_["*OPC"] = [](const ScpiCall& c) -> Reply {
        NoParams(c);
        return "1";
    };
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
        status.sre = static_cast<uint8_t>(byte(c) & ~ScpiStatus::kServiceRequestBit);
        return {};
    };
    commonQueries_["*SRE"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.sre);
    };
    commonQueries_["*STB"] = [this](const ScpiCall& c) -> Reply {
        NoParams(c);
        return ScpiFormat::Integer(status.StatusByte(false));
    };
}

std::optional<std::string> SimEngine::ExecuteUnit(const ScpiUnit& unit, bool first,
                                                  ScpiPath& level, int& delayMs) {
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
        ScpiCall call{empty, unit.params, unit.query};
        r = it->second(call);
        delay(commonDelays_, std::pair{unit.header[0].name, unit.query});
    } else {
        if (unit.rooted || first)
            level.clear();
        ScpiPath found;
        tree_.Resolve(level, unit.header, unit.query, found);
        ScpiPath full = level;
        full.insert(full.end(), found.begin(), found.end());
        // The next unit continues where this header's last given mnemonic
        // stands: "FREQ:STAR 1;STOP 2" reaches FREQ:STOP.
        level = full;
        while (!level.empty() && !level.back().given)
            level.pop_back();
        if (!level.empty())
            level.pop_back();
        const ScpiNode& node = *full.back().node;
        ScpiCall call{full, unit.params, unit.query};
        r = unit.query ? node.query(call) : node.command(call);
        delay(nodeDelays_, std::pair{&node, unit.query});
    }
    if (!unit.query)
        r.reset();
    return r;
}

void SimEngine::ResolveHeaderDelays() {
    for (const auto& [text, ms] : options.headerDelays) {
        ScpiParser parser(text);
        ScpiUnit unit, more;
        if (!parser.Next(unit) || !unit.params.empty() || parser.Next(more))
            Fail(scpi::kUndefinedHeader);
        if (unit.common) {
            auto& table = unit.query ? commonQueries_ : commonCommands_;
            if (table.count(unit.header[0].name) == 0)
                Fail(scpi::kUndefinedHeader);
            commonDelays_[{unit.header[0].name, unit.query}] = ms;
            continue;
        }
        ScpiPath path;
        tree_.Resolve({}, unit.header, unit.query, path);
        nodeDelays_[{path.back().node, unit.query}] = ms;
    }
}

// Keeps a client's message in the log; false for the simulator's own (SIM)
// messages, which the log leaves out.
bool SimEngine::LogMessage(std::string_view message) {
    size_t i = 0;
    while (i < message.size() && static_cast<unsigned char>(message[i]) <= 0x20)
        ++i;
    if (i < message.size() && message[i] == ':')
        ++i;
    std::string head;
    for (size_t j = i; j < message.size() && j < i + 4; ++j)
        head.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(message[j]))));
    if (head == "SIM:" || head == "SIM?")
        return false;
    if (log.size() >= kLogEntries)
        log.pop_front();
    log.emplace_back(message.substr(0, kLogEntryLength));
    return true;
}

SimReply SimEngine::Execute(std::string_view message, const SimReplySink& sink) {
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
            status.QueueError(e.code, e.message);
            break;
        }
        std::optional<std::string> response;
        try {
            response = ExecuteUnit(unit, first, level, reply.delayMs);
        } catch (const scpi::Error& e) {
            status.QueueError(e.code, e.message);
            if (scpi::IsCommandError(e.code))
                break;
        }
        if (!response)
            continue;
        // A response past the bound is not given: a message of many long
        // queries cannot make the instrument buffer without end.
        size_t size = response->size() + (reply.responded ? 1 : 0);
        if (size > limit - replied) {
            status.QueueError(scpi::kOutOfMemory);
            break;
        }
        if (reply.responded) {
            std::string separator = ";";
            sink(separator);
        }
        sink(*response);
        replied += size;
        reply.responded = true;
    }
    return reply;
}

std::optional<std::string> SimEngine::Execute(std::string_view message) {
    std::string text;
    SimReply reply = Execute(message, [&text](std::string& piece) { text += piece; });
    if (!reply.responded)
        return std::nullopt;
    return text;
}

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

std::string SimEngine::StateText() {
    const auto& s = model.s;
    std::vector<std::pair<std::string, std::string>> kv;
    auto put = [&](const char* key, std::string value) { kv.emplace_back(key, std::move(value)); };
    put("running", model.running ? "1" : "0");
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
    names.clear();
    for (const auto& q : model.sequences)
        names.push_back(q.name);
    put("sequences", Join(names));
    put("freqlist", std::to_string(model.frequencyList.size()));
    put("esr", std::to_string(status.esr));
    put("stb", std::to_string(status.StatusByte(false)));
    std::vector<std::string> codes;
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
