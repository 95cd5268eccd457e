/*
 * Turns an InstrumentSetup into readable text and back. One table of fields drives both
 * directions: each entry couples a key with a function that writes the setting and one that reads
 * it, so SetupText and ParseSetup agree on names, units and keywords. SetupText writes a version
 * line, the fields that are set, then the numbered segments and sequences. ParseSetup checks the
 * version line first, hands each key to its field or gathers it under its list number, and builds
 * the lists after the last line. The first error ends either direction without leaving a partial
 * text or setup. WriteSetupFile and ReadSetupFile add the file access.
 */
#include "setups/SetupFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <system_error>

namespace {

using Keywords = std::span<const char* const>;

// In these tables a keyword's position is its code's number, counted from 0 and leaving out
// NoMatch: "SQU" stands at 2 and FunctionCode::Square is 2. A table must therefore follow its
// enumeration in order and length. A swapped pair would read existing files into the wrong code,
// and a keyword missing at the end would make the writer treat that code as unset and leave it
// out.
constexpr std::array<const char*, 6> kFunctions{"DC", "SIN", "SQU", "TRI", "RAMP", "USER"};
constexpr std::array<const char*, 5> kFrequencyModes{"CW", "FIX", "SWE", "LIST", "FSK"};
constexpr std::array<const char*, 6> kVoltageUnits{"DBM", "V", "VPK", "VPP", "VRMS", "W"};
constexpr std::array<const char*, 2> kOffOn{"OFF", "ON"};
// A keyword may hold a space, as here, because CodeField compares the whole value. The entries of
// kVoltageUnits and kPmUnits may not, because QuantityField takes the last word of the value as
// the unit.
constexpr std::array<const char*, 3> kFilters{"OFF", "250 kHz", "10 MHz"};
constexpr std::array<const char*, 3> kLoads{"50 ohm", "75 ohm", "INF"};
constexpr std::array<const char*, 2> kImpedances{"50 ohm", "75 ohm"};
constexpr std::array<const char*, 2> kPolarities{"NORM", "INV"};
constexpr std::array<const char*, 6> kReferenceSources{"INT1",  "INT2",  "EXT",
                                                       "CLK10", "ECLT0", "ECLT1"};
constexpr std::array<const char*, 2> kSpacings{"LOG", "LIN"};
constexpr std::array<const char*, 2> kDirections{"UP", "DOWN"};
constexpr std::array<const char*, 9> kFskSources{"EXT",   "TTLT0", "TTLT1", "TTLT2", "TTLT3",
                                                 "TTLT4", "TTLT5", "TTLT6", "TTLT7"};
constexpr std::array<const char*, 4> kPmSources{"DPOR", "INT", "VXI", "LBUS"};
constexpr std::array<const char*, 2> kPmUnits{"DEG", "RAD"};
// Megohm1 is spelled out in ohms, so a hand-edited file must say "1000000 ohm"; another spelling
// of the same value matches no keyword and is refused.
constexpr std::array<const char*, 3> kInputImpedances{"50 ohm", "75 ohm", "1000000 ohm"};
constexpr std::array<const char*, 3> kOutput2Impedances{"0 ohm", "50 ohm", "75 ohm"};
constexpr std::array<const char*, 2> kAttenuations{"0 dB", "20 dB"};

// Equality without regard to ASCII case, for keywords and units. The sizes are compared first
// because std::equal reads as many characters from b as a holds. Bytes outside A-Z must match
// exactly.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Blank and tab are the only spacing the format knows. A carriage return is not among them;
// ParseSetup removes it from the end of a line before trimming.
bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the caller's text, so the result lasts only as long as that text does. Text
// made of spacing alone becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The shortest text that reads back as exactly this number, "." always.
std::string NumberText(double value) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 64 leave ample room. std::to_chars ignores the locale, which keeps a decimal comma out of
    // lists that commas separate. It writes infinities and NaN as words; SetupText refuses those
    // before they reach a file.
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

// A whole text as a finite double; the reason in `why` otherwise.
bool ReadNumber(std::string_view text, double& value, std::string& why) {
    text = Trim(text);
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped here to
    // let "+5" read as 5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The number must fill the whole text: "12x" stops at x, leaves end short of the text's end
    // and is refused. An out-of-range result passes this test, because its characters do form a
    // number, and gets its own message below.
    if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size()) {
        why = "not a number: \"" + std::string(text) + "\"";
        return false;
    }
    // std::from_chars also accepts words such as "inf" and "nan", so a successful conversion alone
    // does not prove that the value is finite.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
        why = "not a finite number: \"" + std::string(text) + "\"";
        return false;
    }
    return true;
}

// Reads a whole text as an integer from low to high, both included. On failure `value` may already
// have changed, so callers use it only after a true result.
bool ReadInteger(std::string_view text, long long low, long long high, long long& value,
                 std::string& why) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large even for long long ends here as "not a whole number"; the range message
    // below is for numbers that could be converted. A fraction such as "1.5" also ends here, since
    // the conversion stops at the point.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        why = "not a whole number: \"" + std::string(text) + "\"";
        return false;
    }
    if (value < low || value > high) {
        why = "out of range " + std::to_string(low) + " to " + std::to_string(high) + ": " +
              std::to_string(value);
        return false;
    }
    return true;
}

// Splits "<numbers> <unit>" into the numbers' text and checks the unit.
bool SplitUnit(std::string_view value, std::string_view unit, std::string_view& numbers,
               std::string& why) {
    value = Trim(value);
    // Walks back from the end to the last spacing, so the unit is the last word. "1, 2 Hz" gives
    // the unit "Hz" and the numbers "1, 2". "5Hz" is one word and does not match. "Hz" alone
    // leaves the numbers empty, which is how an empty point list is written.
    std::size_t space = value.size();
    while (space > 0 && !IsSpace(value[space - 1]))
        --space;
    const std::string_view given = value.substr(space);
    if (!SameText(given, unit)) {
        why = "the unit must be " + std::string(unit);
        return false;
    }
    numbers = Trim(value.substr(0, space));
    return true;
}

// Blank text gives no parts at all, while an empty place between or after commas gives an empty
// part: "1,,2" has three. The number and entry readers refuse an empty part, so a stray comma is
// reported instead of being skipped. The parts are views into the caller's text.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    if (Trim(text).empty())
        return parts;
    for (;;) {
        const std::size_t comma = text.find(',');
        parts.push_back(Trim(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return parts;
        text.remove_prefix(comma + 1);
    }
}

// Reads a comma-separated list that carries its unit once, at the end. An empty list is a success
// here; callers that need points check for it themselves. On failure `points` may hold the numbers
// read so far, so callers must drop it.
bool ReadPoints(std::string_view value, std::string_view unit, std::vector<double>& points,
                std::string& why) {
    std::string_view numbers;
    if (!SplitUnit(value, unit, numbers, why))
        return false;
    points.clear();
    for (const std::string_view part : SplitCommas(numbers)) {
        double number = 0.0;
        if (!ReadNumber(part, number, why))
            return false;
        points.push_back(number);
    }
    return true;
}

// Puts a message to IsSetupName's answer, telling an empty name from one with a forbidden
// character.
bool CheckName(std::string_view name, std::string& why) {
    if (!IsSetupName(name)) {
        why = name.empty()
                  ? std::string("empty name")
                  : "the name \"" + std::string(name) + "\" holds a character a name may not hold";
        return false;
    }
    return true;
}

// Reads "<count> <segment>" items separated by commas: "3 ramp, 1 hold" gives two entries with
// counts 3 and 1. A count may be 0 but not negative. A blank value gives no entries and still
// succeeds, so the caller decides whether that is allowed.
bool ReadEntries(std::string_view value, std::vector<SetupSequenceEntry>& entries,
                 std::string& why) {
    entries.clear();
    for (const std::string_view part : SplitCommas(value)) {
        std::size_t space = 0;
        while (space < part.size() && !IsSpace(part[space]))
            ++space;
        long long count = 0;
        if (!ReadInteger(part.substr(0, space), 0, INT32_MAX, count, why))
            return false;
        // What follows the count is the name. With "3" alone it is empty and refused as such; with
        // "3 my ramp" it is "my ramp", refused for its space.
        const std::string_view name = Trim(part.substr(space));
        if (!CheckName(name, why))
            return false;
        entries.push_back({static_cast<int32_t>(count), std::string(name)});
    }
    return true;
}

// Counterpart of ReadPoints: {1, 2.5} with "Hz" gives "1, 2.5 Hz". An empty list gives the bare
// unit, without a leading space, and SplitUnit reads that back as no numbers.
std::string PointsText(const std::vector<double>& points, const char* unit) {
    std::string text;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += NumberText(points[i]);
    }
    return text.empty() ? std::string(unit) : text + " " + unit;
}

// Counterpart of ReadEntries. It writes names and counts unchecked: SetupText checks those of a
// sequence beforehand and those of the editor's entries by reading the text back.
std::string EntriesText(const std::vector<SetupSequenceEntry>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(entries[i].dwellCount) + " " + entries[i].segment;
    }
    return text;
}

// One setting of the file: its key, how it is written (nothing when unset)
// and how a value is read into a setup (an empty reason when it was read).
struct Field {
    // The key is looked up exactly, case included, unlike keywords and units. Keys must be unique
    // in the table and hold no spacing, because ParseSetup refuses a key with a space or tab in
    // it.
    const char* key;
    std::function<std::optional<std::string>(const InstrumentSetup&)> write;
    std::function<std::string(std::string_view, InstrumentSetup&)> read;
};

// Ties a code setting to its keyword table. The lambdas keep a span and no copy of the keywords,
// so the table has to outlive the field; the constant tables above do.
template <InstrumentCode Code>
Field CodeField(const char* key, std::optional<Code> InstrumentSetup::*member, Keywords keywords) {
    return {key,
            [member, keywords](const InstrumentSetup& s) -> std::optional<std::string> {
                const auto& value = s.*member;
                // An unset value and NoMatch both become -1 and are left out of the text, as is a
                // number beyond the table. So a reply that the instrument gave but no keyword
                // matched is not saved, and the setting reads back as unset.
                const int number = value ? CodeNumber(*value) : -1;
                if (number < 0 || static_cast<std::size_t>(number) >= keywords.size())
                    return std::nullopt;
                return std::string(keywords[static_cast<std::size_t>(number)]);
            },
            [member, keywords](std::string_view value, InstrumentSetup& s) -> std::string {
                value = Trim(value);
                for (std::size_t i = 0; i < keywords.size(); ++i) {
                    if (SameText(value, keywords[i])) {
                        // The position of the match is the code: "tri" matches the fourth function
                        // keyword, i is 3, and the setting becomes FunctionCode::Triangle.
                        s.*member = CodeFromNumber<Code>(static_cast<int>(i));
                        return {};
                    }
                }
                // The message lists the accepted keywords, so that someone editing the file by
                // hand can correct the value from it.
                std::string why = "not one of";
                for (std::size_t i = 0; i < keywords.size(); ++i)
                    why += std::string(i == 0 ? " " : ", ") + keywords[i];
                return why + ": \"" + std::string(value) + "\"";
            }};
}

// A number with one fixed unit, such as "1000 Hz". The unit is required on reading and is not
// converted: "1 kHz" is refused, not taken as 1000.
Field NumberField(const char* key, std::optional<double> InstrumentSetup::*member,
                  const char* unit) {
    return {key,
            [member, unit](const InstrumentSetup& s) -> std::optional<std::string> {
                if (!(s.*member))
                    return std::nullopt;
                return NumberText(*(s.*member)) + " " + unit;
            },
            [member, unit](std::string_view value, InstrumentSetup& s) -> std::string {
                std::string why;
                std::string_view number;
                double read = 0.0;
                if (!SplitUnit(value, unit, number, why) || !ReadNumber(number, read, why))
                    return why;
                // The setup is changed only after both the unit and the number were accepted, so a
                // refused value leaves the member as it was. The other readers keep the same rule.
                s.*member = read;
                return {};
            }};
}

// Like NumberField for a 16-bit whole number, except that the unit may be absent. Then the number
// is written alone and the whole value is read as the number.
Field IntegerField(const char* key, std::optional<int16_t> InstrumentSetup::*member,
                   const char* unit) {
    return {key,
            [member, unit](const InstrumentSetup& s) -> std::optional<std::string> {
                if (!(s.*member))
                    return std::nullopt;
                return std::to_string(*(s.*member)) + (*unit != '\0' ? " " : "") + unit;
            },
            [member, unit](std::string_view value, InstrumentSetup& s) -> std::string {
                std::string why;
                std::string_view number = value;
                long long read = 0;
                if (*unit != '\0' && !SplitUnit(value, unit, number, why))
                    return why;
                // The range check comes before the narrowing cast below: 40000 is refused here,
                // where the cast would have turned it into a negative number.
                if (!ReadInteger(number, INT16_MIN, INT16_MAX, read, why))
                    return why;
                s.*member = static_cast<int16_t>(read);
                return {};
            }};
}

// A number whose unit is a setting of its own, written together: the
// amplitude and its voltage unit, the deviation and its phase unit.
template <InstrumentCode Code>
Field QuantityField(const char* key, std::optional<double> InstrumentSetup::*member,
                    std::optional<Code> InstrumentSetup::*unitMember, Keywords units) {
    return {key,
            [=](const InstrumentSetup& s) -> std::optional<std::string> {
                const auto& unit = s.*unitMember;
                // Both halves are needed: a number without a known unit has no meaning, so if
                // either is unset, or the unit's code is outside the table, the key is left out
                // and neither is saved.
                if (!(s.*member) || !unit || CodeNumber(*unit) < 0 ||
                    static_cast<std::size_t>(CodeNumber(*unit)) >= units.size())
                    return std::nullopt;
                return NumberText(*(s.*member)) + " " +
                       units[static_cast<std::size_t>(CodeNumber(*unit))];
            },
            [=](std::string_view value, InstrumentSetup& s) -> std::string {
                std::string why;
                value = Trim(value);
                std::size_t space = value.size();
                // The last word is the unit and the rest is the number. "2.5 VPP" matches at
                // position 3 and sets 2.5 together with VoltageUnit::VoltsPeakToPeak. A bare "2.5"
                // is taken as the unit, matches nothing and is refused with the list of units.
                while (space > 0 && !IsSpace(value[space - 1]))
                    --space;
                const std::string_view unit = value.substr(space);
                for (std::size_t i = 0; i < units.size(); ++i) {
                    if (!SameText(unit, units[i]))
                        continue;
                    double read = 0.0;
                    if (!ReadNumber(value.substr(0, space), read, why))
                        return why;
                    s.*member = read;
                    s.*unitMember = CodeFromNumber<Code>(static_cast<int>(i));
                    return {};
                }
                why = "the unit must be one of";
                for (std::size_t i = 0; i < units.size(); ++i)
                    why += std::string(i == 0 ? " " : ", ") + units[i];
                return why;
            }};
}

// A name that is set but unfit, an empty one included, is still written by this field; SetupText
// then fails when it reads the value back, so the save is refused and the setting is not dropped
// silently.
Field NameField(const char* key, std::optional<std::string> InstrumentSetup::*member) {
    return {key,
            [member](const InstrumentSetup& s) -> std::optional<std::string> { return s.*member; },
            [member](std::string_view value, InstrumentSetup& s) -> std::string {
                std::string why;
                if (!CheckName(Trim(value), why))
                    return why;
                s.*member = std::string(Trim(value));
                return {};
            }};
}

// An unset list writes nothing, while a list that is set but empty writes its bare unit, so the
// two stay apart on reading. Where mayBeEmpty is false the empty list is refused, and because
// SetupText reads back what it writes, such a list also stops a save.
Field PointsField(const char* key, std::optional<std::vector<double>> InstrumentSetup::*member,
                  const char* unit, bool mayBeEmpty = true) {
    return {key,
            [member, unit](const InstrumentSetup& s) -> std::optional<std::string> {
                if (!(s.*member))
                    return std::nullopt;
                return PointsText(*(s.*member), unit);
            },
            [member, unit, mayBeEmpty](std::string_view value, InstrumentSetup& s) -> std::string {
                std::string why;
                std::vector<double> points;
                if (!ReadPoints(value, unit, points, why))
                    return why;
                if (points.empty() && !mayBeEmpty)
                    return "no points";
                s.*member = std::move(points);
                return {};
            }};
}

// Free text in a plain string, not an optional, so its key is written even when the text is empty.
// Leading and trailing spacing is not kept on reading.
Field TextField(const char* key, std::string InstrumentSetup::*member) {
    return {key,
            [member](const InstrumentSetup& s) -> std::optional<std::string> { return s.*member; },
            [member](std::string_view value, InstrumentSetup& s) -> std::string {
                s.*member = std::string(Trim(value));
                return {};
            }};
}

// The settings in the order they are written.
const std::vector<Field>& Fields() {
    // Built once, on the first call. The order here sets the order of the written file only;
    // reading goes by key. A new setting needs one entry here to be both saved and read, and
    // renaming a key makes the setting in existing files an unknown one.
    static const std::vector<Field> fields{
        TextField("identity", &InstrumentSetup::identity),
        TextField("program", &InstrumentSetup::program),
        CodeField("functionCode", &InstrumentSetup::functionCode, kFunctions),
        QuantityField("amplitude", &InstrumentSetup::amplitude, &InstrumentSetup::voltageUnit,
                      kVoltageUnits),
        NumberField("voltageOffset", &InstrumentSetup::voltageOffset, "V"),
        CodeField("outputState", &InstrumentSetup::outputState, kOffOn),
        CodeField("outputFilter", &InstrumentSetup::outputFilter, kFilters),
        CodeField("outputLoad", &InstrumentSetup::outputLoad, kLoads),
        CodeField("outputImpedance", &InstrumentSetup::outputImpedance, kImpedances),
        CodeField("rampPolarity", &InstrumentSetup::rampPolarity, kPolarities),
        CodeField("frequencyMode", &InstrumentSetup::frequencyMode, kFrequencyModes),
        IntegerField("frequencyRange", &InstrumentSetup::frequencyRange, ""),
        CodeField("referenceSource", &InstrumentSetup::referenceSource, kReferenceSources),
        NumberField("referenceFrequency", &InstrumentSetup::referenceFrequency, "Hz"),
        NumberField("frequency", &InstrumentSetup::frequency, "Hz"),
        NumberField("sweepStart", &InstrumentSetup::sweepStart, "Hz"),
        NumberField("sweepStop", &InstrumentSetup::sweepStop, "Hz"),
        NumberField("sweepTime", &InstrumentSetup::sweepTime, "s"),
        CodeField("sweepSpacing", &InstrumentSetup::sweepSpacing, kSpacings),
        CodeField("sweepDirection", &InstrumentSetup::sweepDirection, kDirections),
        CodeField("fskSource", &InstrumentSetup::fskSource, kFskSources),
        NumberField("fskFrequency1", &InstrumentSetup::fskFrequency1, "Hz"),
        NumberField("fskFrequency2", &InstrumentSetup::fskFrequency2, "Hz"),
        CodeField("pmState", &InstrumentSetup::pmState, kOffOn),
        CodeField("pmSource", &InstrumentSetup::pmSource, kPmSources),
        QuantityField("pmDeviation", &InstrumentSetup::pmDeviation, &InstrumentSetup::pmUnits,
                      kPmUnits),
        CodeField("input1Impedance", &InstrumentSetup::input1Impedance, kInputImpedances),
        CodeField("input2Impedance", &InstrumentSetup::input2Impedance, kInputImpedances),
        IntegerField("input1Attenuation", &InstrumentSetup::input1Attenuation, "dB"),
        IntegerField("input2Attenuation", &InstrumentSetup::input2Attenuation, "dB"),
        CodeField("output2Impedance", &InstrumentSetup::output2Impedance, kOutput2Impedances),
        CodeField("output2Attenuation", &InstrumentSetup::output2Attenuation, kAttenuations),
        CodeField("output2State", &InstrumentSetup::output2State, kOffOn),
        CodeField("output3Impedance", &InstrumentSetup::output3Impedance, kImpedances),
        CodeField("output4Impedance", &InstrumentSetup::output4Impedance, kImpedances),
        PointsField("frequencyList", &InstrumentSetup::frequencyList, "Hz", false),
        NameField("userFunction", &InstrumentSetup::userFunction),
        NameField("segmentEditor.name", &InstrumentSetup::segmentEditorName),
        PointsField("segmentEditor.points", &InstrumentSetup::segmentEditorPoints, "V"),
        NameField("sequenceEditor.name", &InstrumentSetup::sequenceEditorName),
        {"sequenceEditor.entries",
         [](const InstrumentSetup& s) -> std::optional<std::string> {
             if (!s.sequenceEditorEntries)
                 return std::nullopt;
             return EntriesText(*s.sequenceEditorEntries);
         },
         [](std::string_view value, InstrumentSetup& s) -> std::string {
             std::string why;
             std::vector<SetupSequenceEntry> entries;
             if (!ReadEntries(value, entries, why))
                 return why;
             s.sequenceEditorEntries = std::move(entries);
             return {};
         }},
        PointsField("frequencyEditor.points", &InstrumentSetup::frequencyEditorPoints, "Hz"),
        CodeField("running", &InstrumentSetup::running, kOffOn),
    };
    return fields;
}

// "segment.<n>.<part>" or "sequence.<n>.<part>": the list, n and the part.
bool ListKey(std::string_view key, std::string_view& list, long long& index,
             std::string_view& part) {
    // The dot belongs to the prefix, so "segmentEditor.name" is not taken for a list key. From
    // "segment.12.points" come the list "segment", the index 12 and the part "points". The part is
    // not judged here; ParseSetup decides which ones it knows.
    for (const std::string_view prefix :
         {std::string_view("segment."), std::string_view("sequence.")}) {
        if (key.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest = key.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos || dot == 0)
            return false;
        // The digits must fill the space up to the dot and the number must be at least 1, as
        // SetupText counts from 1. A key such as "segment.0.name" or "segment.x.name" is no list
        // key and ends among the unknown keys.
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, index);
        if (ec != std::errc() || end != rest.data() + dot || index < 1)
            return false;
        list = prefix.substr(0, prefix.size() - 1);
        part = rest.substr(dot + 1);
        return true;
    }
    return false;
}

// Checks one line for well-formed UTF-8. The lead byte tells how many bytes follow and supplies
// the top bits of the code; each following byte adds six more.
bool IsUtf8(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const auto c = static_cast<unsigned char>(line[i]);
        std::size_t more = 0;
        unsigned long code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // i + more is the position of the sequence's last byte, which must lie inside the line;
        // without this test the loop below would read past a sequence cut off at the end.
        if (i + more >= line.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The least code that needs one, two or three following bytes. A smaller code was spelled
        // longer than necessary: bytes C0 80 give code 0, below 0x80, and are refused. Surrogates
        // (D800 to DFFF) and codes above 10FFFF are not characters in UTF-8 either.
        static constexpr unsigned long kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::string LineRef(std::size_t line, std::string_view key) {
    std::string ref = "line " + std::to_string(line);
    if (!key.empty())
        ref += " (" + std::string(key) + ")";
    return ref + ": ";
}

// Replaces what a line could not hold; a tab, which the reader takes, stays.
std::string OneLine(std::string text) {
    // A line break inside a value would otherwise begin a new line of the file, and ParseSetup
    // refuses the other control characters. Each becomes one space, so the length stays the same.
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            c = ' ';
    return text;
}

} // namespace

// The rule for names, used both when saving and when reading. Spaces and commas are excluded
// because they separate counts, names and entries in a sequence's text. Bytes from 0x80 up pass,
// so a name may hold letters beyond ASCII.
bool IsSetupName(std::string_view name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ';' || c == '"' || c == '\'' || c == ' ' || c == ',')
            return false;
    }
    return true;
}

// Builds the whole text or none: on failure `text` is empty and `error` names the key and the
// reason.
bool SetupText(const InstrumentSetup& setup, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    const auto refuse = [&](const std::string& why) {
        text.clear();
        error = why;
        return false;
    };
    // The points of the numbered segments do not go through a Field and its reading back, so they
    // need this check of their own against infinities and NaN.
    const auto finite = [](const std::vector<double>& points) {
        return std::all_of(points.begin(), points.end(), [](double v) { return std::isfinite(v); });
    };

    text = std::string(kSetupFormatName) + " " + std::to_string(kSetupFormatMajor) + "." +
           std::to_string(kSetupFormatMinor) + "\n";
    for (const Field& field : Fields()) {
        const std::optional<std::string> value = field.write(setup);
        if (!value)
            continue;
        // What is written must read back as it was.
        InstrumentSetup probe;
        // Each field is read back into an empty setup with the reader that ParseSetup uses, so a
        // value that reader refuses stops the save here. An infinite frequency, for example, is
        // written as "inf Hz" and refused.
        const std::string line = OneLine(*value);
        if (const std::string why = field.read(line, probe); !why.empty())
            return refuse(std::string(field.key) + ": " + why);
        text += std::string(field.key) + " = " + line + "\n";
    }
    for (std::size_t i = 0; i < setup.segments.size(); ++i) {
        const SetupSegment& segment = setup.segments[i];
        // Keys count from 1 while the vector counts from 0: segments[0] becomes "segment.1".
        // ParseSetup sorts by these numbers, which brings the segments back in this order.
        const std::string key = "segment." + std::to_string(i + 1);
        if (!IsSetupName(segment.name))
            return refuse(key + ".name: the name \"" + segment.name + "\" cannot be saved");
        if (!finite(segment.points))
            return refuse(key + ".points: a point is not a finite number");
        text += key + ".name = " + segment.name + "\n";
        text += key + ".points = " + PointsText(segment.points, "V") + "\n";
    }
    for (std::size_t i = 0; i < setup.sequences.size(); ++i) {
        const SetupSequence& sequence = setup.sequences[i];
        const std::string key = "sequence." + std::to_string(i + 1);
        if (!IsSetupName(sequence.name))
            return refuse(key + ".name: the name \"" + sequence.name + "\" cannot be saved");
        // A negative count is refused because ReadEntries accepts counts from 0 up, and an unfit
        // name because a space or comma in it would be taken for a separator.
        for (const SetupSequenceEntry& entry : sequence.entries)
            if (!IsSetupName(entry.segment) || entry.dwellCount < 0)
                return refuse(key + ".entries: the entry \"" + entry.segment +
                              "\" cannot be saved");
        text += key + ".name = " + sequence.name + "\n";
        text += key + ".entries = " + EntriesText(sequence.entries) + "\n";
    }
    return true;
}

// Reads in two passes: the lines in file order, then the gathered segments and sequences. Keys may
// therefore come in any order, and a wrong point in a segment is reported only when no line is
// refused during the first pass.
SetupReadResult ParseSetup(std::string_view text) {
    SetupReadResult result;
    const auto refuse = [&](std::size_t line, std::string_view key, const std::string& why) {
        // The refusal is a fresh result, so none of the settings or unknown keys read before the
        // error reach the caller.
        SetupReadResult refused;
        refused.error = LineRef(line, key) + why;
        return refused;
    };

    std::map<std::string, std::size_t> fieldIndex;
    for (std::size_t i = 0; i < Fields().size(); ++i)
        fieldIndex.emplace(Fields()[i].key, i);

    // The two halves of one list item, which may stand far apart in the file. Line numbers count
    // from 1, so 0 means that half was not given. `value` is a view into the caller's text, which
    // must stay alive until the second pass has read it.
    struct Pending {
        std::size_t nameLine = 0;
        std::size_t valueLine = 0;
        std::string name;
        std::string_view value;
    };
    // Ordered by number, so the items come out as 1, 2, 10 however the file arranges them. Gaps
    // are allowed: items 1 and 3 become the first and second.
    std::map<long long, Pending> segments;
    std::map<long long, Pending> sequences;
    std::set<std::string, std::less<>> seen;

    std::size_t number = 0;
    bool header = false;
    // The second condition makes the loop run once for an empty text, which then fails the header
    // check instead of passing as an empty setup.
    while (!text.empty() || !header) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The rest begins after the line break; with no further break the text becomes empty and
        // the loop ends after this line. Moving on before any check lets the branches below use
        // continue freely.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Accepts files with Windows line ends. Left in place, the carriage return would be
        // refused as a control character.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!IsUtf8(line))
            return refuse(number, {}, "not UTF-8 text");
        if (!header) {
            // Some editors put a UTF-8 byte order mark at the start of a file; it is skipped on
            // the first line only.
            if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            const std::string_view name(kSetupFormatName);
            const std::string_view words = Trim(line);
            // The format name must be followed by spacing, so a longer word that merely begins
            // with it is not accepted.
            if (words.substr(0, name.size()) != name || words.size() == name.size() ||
                !IsSpace(words[name.size()]))
                return refuse(number, {}, "not a kvx7720 setup");
            const std::string_view version = Trim(words.substr(name.size()));
            long long major = 0;
            const auto [after, ec] =
                std::from_chars(version.data(), version.data() + version.size(), major);
            const std::string_view minor(after, version.data() + version.size() - after);
            long long minorNumber = 0;
            std::string why;
            // The version is "<major>" or "<major>.<minor>". A minor number must be well formed
            // but is not compared with this program's own, because keys added by a newer minor
            // version are gathered as unknown and do no harm to the rest.
            if (ec != std::errc() || major < 0 ||
                !(minor.empty() || (minor.front() == '.' &&
                                    ReadInteger(minor.substr(1), 0, INT32_MAX, minorNumber, why))))
                return refuse(number, {}, "not a kvx7720 setup");
            // A greater major number means the known keys may have changed meaning, so the file is
            // refused outright. Lower numbers are read by the same rules.
            if (major > kSetupFormatMajor)
                return refuse(number, {},
                              "setup format version " + std::string(version) +
                                  " is newer than this program reads (" +
                                  std::to_string(kSetupFormatMajor) + ")");
            header = true;
            continue;
        }
        // Comment lines leave before the control character check below. A # counts only at the
        // start of a line; after a value it is part of the value.
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return refuse(number, {}, "a control character in the line");
        // The first equals sign divides the line, so a value such as the identity text may hold
        // further ones.
        const std::size_t equals = line.find('=');
        const std::string_view key =
            equals == std::string_view::npos ? std::string_view() : Trim(line.substr(0, equals));
        if (equals == std::string_view::npos || key.empty() ||
            std::any_of(key.begin(), key.end(), [](char c) { return IsSpace(c); }))
            return refuse(number, key, "syntax error: expected \"key = value\"");
        const std::string_view value = Trim(line.substr(equals + 1));
        // Covers unknown keys too. A second value is refused because keeping either one would
        // silently discard the other.
        if (!seen.emplace(key).second)
            return refuse(number, key, "given twice");

        if (const auto found = fieldIndex.find(std::string(key)); found != fieldIndex.end()) {
            if (const std::string why = Fields()[found->second].read(value, result.setup);
                !why.empty())
                return refuse(number, key, why);
            continue;
        }
        std::string_view list;
        std::string_view part;
        long long index = 0;
        if (ListKey(key, list, index, part) &&
            (part == "name" || part == "points" || part == "entries")) {
            const bool isSegment = list == "segment";
            if ((isSegment && part == "entries") || (!isSegment && part == "points")) {
                // A key this program does not know is recorded with its line and not treated as an
                // error, so the caller can report it while the rest of the setup is still used.
                result.unknownKeys.push_back("line " + std::to_string(number) + ": " +
                                             std::string(key));
                continue;
            }
            // The entry is created by whichever half comes first. Each entry therefore has at
            // least one line number, and the messages for a missing half can point to the other.
            Pending& pending = (isSegment ? segments : sequences)[index];
            if (part == "name") {
                std::string why;
                if (!CheckName(value, why))
                    return refuse(number, key, why);
                pending.name = std::string(value);
                pending.nameLine = number;
            } else {
                pending.value = value;
                pending.valueLine = number;
            }
            continue;
        }
        result.unknownKeys.push_back("line " + std::to_string(number) + ": " + std::string(key));
    }

    // Two segments may not share a name, since sequence entries refer to them by name. The
    // comparison is exact, so names that differ in case count as different.
    std::set<std::string> names;
    for (const auto& [index, pending] : segments) {
        const std::string key = "segment." + std::to_string(index);
        if (pending.nameLine == 0)
            return refuse(pending.valueLine, key + ".points", "no " + key + ".name");
        if (pending.valueLine == 0)
            return refuse(pending.nameLine, key + ".name", "no " + key + ".points");
        if (!names.insert(pending.name).second)
            return refuse(pending.nameLine, key + ".name",
                          "the segment \"" + pending.name + "\" is defined twice");
        SetupSegment segment{pending.name, {}};
        std::string why;
        if (!ReadPoints(pending.value, "V", segment.points, why))
            return refuse(pending.valueLine, key + ".points", why);
        // ReadPoints accepts a bare "V" as an empty list, which a segment editor may hold but a
        // defined segment may not.
        if (segment.points.empty())
            return refuse(pending.valueLine, key + ".points", "no points");
        result.setup.segments.push_back(std::move(segment));
    }
    // Sequence names are compared among themselves only, so a sequence may bear the name of a
    // segment.
    names.clear();
    for (const auto& [index, pending] : sequences) {
        const std::string key = "sequence." + std::to_string(index);
        if (pending.nameLine == 0)
            return refuse(pending.valueLine, key + ".entries", "no " + key + ".name");
        if (pending.valueLine == 0)
            return refuse(pending.nameLine, key + ".name", "no " + key + ".entries");
        if (!names.insert(pending.name).second)
            return refuse(pending.nameLine, key + ".name",
                          "the sequence \"" + pending.name + "\" is defined twice");
        SetupSequence sequence{pending.name, {}};
        std::string why;
        if (!ReadEntries(pending.value, sequence.entries, why))
            return refuse(pending.valueLine, key + ".entries", why);
        if (sequence.entries.empty())
            return refuse(pending.valueLine, key + ".entries", "no entries");
        result.setup.sequences.push_back(std::move(sequence));
    }
    // Set as the last step, once all lines and lists have been accepted.
    result.ok = true;
    return result;
}

// The text is complete before the file is touched, so a setup that cannot be saved leaves a file
// already at that path as it was.
FileWriteResult WriteSetupFile(const std::string& path, const InstrumentSetup& setup) {
    std::string text;
    std::string why;
    if (!SetupText(setup, text, why))
        return {false, "Cannot write \"" + path + "\": " + why};
    return ReplaceFileContents(path, text);
}

SetupReadResult ReadSetupFile(const std::string& path) {
    SetupReadResult result;
    std::string bytes;
    if (!ReadRegularFile(path, kSetupFileMaxBytes, OversizeFile::Refuse, bytes, result.error))
        return result;
    result = ParseSetup(bytes);
    if (!result.ok)
        result.error = "\"" + path + "\" " + result.error;
    return result;
}
