/*
 * Copies settings between three places: the instrument, an InstrumentSetup and the editors'
 * InstrumentSettings. ReadInstrumentSetup asks the instrument for its settings and stored lists,
 * splitting text replies with Pieces and Reals, and AddEditorLists then adds what the list editors
 * hold. In the other direction, ApplyEditorLists fills the editors, and RestoreInstrumentSetup
 * sends the settings through one Restorer, whose outcome gathers the refused keys and remembers a
 * stop. The order of the restore matters: signal and output go off first, lists come before the
 * function that names them, units before their values, and the output state and start come last.
 */
#include "setups/SetupTransfer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "instrument/CallGate.h"

namespace {

// Strips spaces and double quotes from both ends, and line feeds from the end only. The result is
// a view into the caller's text, so it is valid only as long as that text is.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '"' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Splits a comma-separated reply into trimmed names or numbers. Empty pieces are dropped, so "A",
// ,"B" followed by a line feed gives A and B, and an empty reply gives an empty list.
std::vector<std::string> Pieces(std::string_view reply) {
    std::vector<std::string> pieces;
    while (!reply.empty()) {
        const std::size_t comma = reply.find(',');
        // When there is no further comma, comma is npos and substr takes the whole rest, so the
        // last piece is kept before the loop breaks.
        const std::string_view piece = Trimmed(reply.substr(0, comma));
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        reply.remove_prefix(comma + 1);
    }
    return pieces;
}

// The reals of an instrument reply, read without the locale.
std::vector<double> Reals(std::string_view reply) {
    std::vector<double> values;
    for (const std::string& piece : Pieces(reply)) {
        std::string_view text = piece;
        // std::from_chars does not accept a leading plus sign, so it is removed first: +1.5E+00 is
        // read as 1.5. The plus inside the exponent is fine.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        // Starting at 0.0 means a piece that does not parse still yields a value. The result
        // therefore has one number per piece, and positions keep matching those of a parallel
        // list, as the dwell counts need.
        double value = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        values.push_back(value);
    }
    return values;
}

// Returns the names of the stored segments, or of the sequences when segments is false. A piece
// that reads NONE is not taken as a name, so a catalog holding only that word gives an empty list
// and the loops over it do nothing.
std::vector<std::string> Catalog(CInstrument& instrument, bool segments) {
    std::vector<char> buffer(kCatalogBufferSize, '\0');
    if (segments)
        instrument.GetSegmentCatalog(buffer.data());
    else
        instrument.GetSequenceCatalog(buffer.data());
    // Pieces takes the buffer as a C string, so the last byte is forced to zero to make sure the
    // scan for its end stays inside the buffer.
    buffer.back() = '\0';
    std::vector<std::string> names;
    for (std::string& name : Pieces(buffer.data()))
        if (name != "NONE")
            names.push_back(std::move(name));
    return names;
}

// Turns a getter that writes through a pointer into a value for an optional field. The result
// always holds something: if the getter writes nothing, the initial value stays. For codes that is
// NoMatch, which ReadInstrumentSetup clears at its end.
template <class T, class Get> std::optional<T> Ask(T initial, Get get) {
    T value = initial;
    get(&value);
    return value;
}

// Joins the values with commas for a list command, for example 0, 0.25 and 0.5 as "0,0.25,0.5".
// std::to_chars writes the shortest text that reads back to the same double and ignores the
// locale, so a decimal comma can't be mixed up with the separator. An empty list gives an empty
// string.
std::string NumberList(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        // The shortest form of a double needs at most 24 characters, as in
        // -2.2250738585072014e-308, so 32 are enough.
        std::array<char, 32> buffer{};
        const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        if (!text.empty())
            text += ',';
        text.append(buffer.data(), ec == std::errc() ? end : buffer.data());
    }
    return text;
}

// The instrument's own words for the failure of the last operation: its
// error queue when it reported errors, else the driver's text for the status.
std::string FailureText(CInstrument& instrument) {
    // The status describes the last operation only, so this has to be called right after the
    // failure, before another instrument call replaces it.
    const int32_t status = instrument.GetLastStatus();
    std::string text;
    if (status == kStatusInstrumentReportsError) {
        // Takes entries until the queue answers code 0 or gives no message, joining them with ";
        // ". The limit of 32 ends the loop even if the instrument keeps reporting errors.
        for (int entries = 0; entries < 32; ++entries) {
            int32_t code = 0;
            const char* message = instrument.ErrorQuery(&code);
            if (message == nullptr || code == 0)
                break;
            if (!text.empty())
                text += "; ";
            text += message;
        }
    }
    // Reached with empty text when the status was something else, or when the queue gave no words.
    // The choices run from a fixed time-out text to the driver's message and finally the bare
    // number, so the caller gets a non-empty reason even when the driver returns null.
    if (text.empty()) {
        if (status == kStatusTimeout) {
            text = "Time Out !";
        } else if (const char* message = instrument.ErrorMessage(status); message != nullptr) {
            text = message;
        } else {
            std::array<char, 32> hex{};
            // The cast is needed because %X expects an unsigned value; a status of -1 prints as
            // "status 0xFFFFFFFF".
            std::snprintf(hex.data(), hex.size(), "status 0x%08X", static_cast<unsigned>(status));
            text = hex.data();
        }
    }
    return text;
}

// Runs the steps of one restore and records how they went. A refused setting is noted and the next
// step still runs, while a cancel or a lost connection sets outcome.cancelled, which turns every
// later step into a no-op. That is why the restore can list its steps without testing each result.
class Restorer {
public:
    // Both arguments are kept as references, so the instrument and the cancel function must
    // outlive this object.
    Restorer(CInstrument& instrument, const std::function<bool()>& cancel)
        : instrument(instrument), cancel(cancel) {}

    // Runs one checked setting; false once the restore is cancelled.
    template <class Step> bool Apply(const std::string& key, Step&& step) {
        // The flag is tested first, so cancel is not called again once the restore has stopped. An
        // empty std::function would throw when called, so it is tested too and means that nobody
        // can cancel.
        if (outcome.cancelled || (cancel && cancel())) {
            outcome.cancelled = true;
            return false;
        }
        try {
            // A step may hold several calls. When one throws, the rest of that step is skipped, so
            // a segment that could not be selected does not get its length and points sent to
            // whichever segment was selected before. Only InstrumentError is handled; other
            // exceptions pass through to the caller.
            step();
        } catch (const InstrumentError&) {
            const int32_t status = instrument.GetLastStatus();
            // A time-out, a cancelled call or a lost link is no refusal of
            // this setting: the rest would fail the same way. It ends the
            // restore, for the caller to report once.
            if (status == kStatusTimeout || status == kStatusConnectionLost) {
                // stoppedStatus is set only here, which lets the caller tell a broken connection
                // from a cancel asked for through the function, since both set cancelled.
                outcome.stoppedStatus = status;
                outcome.cancelled = true;
                return false;
            }
            // The reason is fetched now because the next step would overwrite the last status. The
            // method still returns true, as a refusal doesn't end the restore.
            outcome.refused.push_back({key, FailureText(instrument)});
        }
        return true;
    }
    // Applies a setting only if the setup holds it, so an unset one is neither sent nor reported.
    // The result of Apply can be ignored because the stop is remembered in outcome.
    template <class T, class Set>
    void Optional(const std::string& key, const std::optional<T>& value, Set set) {
        if (value)
            Apply(key, [&] { set(*value); });
    }

    CInstrument& instrument;
    const std::function<bool()>& cancel;
    RestoreOutcome outcome;
};

// Passed as the last argument of the Select, Define and Set calls below. Apply learns of a refusal
// only through an InstrumentError thrown by the call.
constexpr int32_t kChecked = 1;

} // namespace

// Gives an empty text without querying when the instrument is not live.
std::string InstrumentIdentityText(CInstrument& instrument) {
    if (instrument.live == 0)
        return {};
    std::string identity = instrument.QueryIdentity();
    // Removes trailing spaces, line ends and other control characters. The cast keeps bytes above
    // 127 from comparing as negative where char is signed, which would strip them as well.
    while (!identity.empty() && static_cast<unsigned char>(identity.back()) <= ' ')
        identity.pop_back();
    return identity;
}

// Nothing here catches InstrumentError, so one thrown by a getter leaves the function and no
// half-filled setup is returned. Code settings start as NoMatch and are cleared at the end if
// still unknown; numeric settings start at zero and have no such check.
InstrumentSetup ReadInstrumentSetup(CInstrument& instrument, bool companionPresent) {
    InstrumentSetup s;
    CInstrument& in = instrument;
    s.identity = InstrumentIdentityText(in);
    s.functionCode = Ask(FunctionCode::NoMatch, [&](auto* v) { in.GetFunction(v); });
    s.voltageUnit = Ask(VoltageUnit::NoMatch, [&](auto* v) { in.GetVoltageUnit(v); });
    s.amplitude = Ask(0.0, [&](auto* v) { in.GetVoltage(v); });
    s.voltageOffset = Ask(0.0, [&](auto* v) { in.GetVoltageOffset(v); });
    s.outputState = Ask(OnOff::NoMatch, [&](auto* v) { in.GetOutputState(v); });
    s.outputFilter = Ask(OutputFilter::NoMatch, [&](auto* v) { in.GetOutputFilter(v); });
    s.outputLoad = Ask(OutputLoad::NoMatch, [&](auto* v) { in.GetOutputLoad(v); });
    s.outputImpedance = Ask(OutputImpedance::NoMatch, [&](auto* v) { in.GetOutputImpedance(v); });
    s.rampPolarity = Ask(Polarity::NoMatch, [&](auto* v) { in.GetRampPolarity(v); });
    s.frequencyMode = Ask(FrequencyMode::NoMatch, [&](auto* v) { in.GetFrequencyMode(v); });
    s.frequencyRange = Ask(int16_t{0}, [&](auto* v) { in.GetFrequencyRange(v); });
    s.referenceSource = Ask(ReferenceSource::NoMatch, [&](auto* v) { in.GetReferenceSource(v); });
    s.referenceFrequency = Ask(0.0, [&](auto* v) { in.GetReferenceExternalFrequency(v); });
    s.frequency = Ask(0.0, [&](auto* v) { in.GetFrequency(v); });
    s.sweepStart = Ask(0.0, [&](auto* v) { in.GetFrequencyStart(v); });
    s.sweepStop = Ask(0.0, [&](auto* v) { in.GetFrequencyStop(v); });
    s.sweepTime = Ask(0.0, [&](auto* v) { in.GetSweepTime(v); });
    s.sweepSpacing = Ask(SweepSpacing::NoMatch, [&](auto* v) { in.GetSweepSpacing(v); });
    s.sweepDirection = Ask(SweepDirection::NoMatch, [&](auto* v) { in.GetSweepDirection(v); });
    s.fskSource = Ask(FskSource::NoMatch, [&](auto* v) { in.GetFskSource(v); });
    // One call answers both frequencies, so Ask, which passes a single pointer, does not fit.
    double f1 = 0.0;
    double f2 = 0.0;
    in.GetFskFrequencies(&f1, &f2);
    s.fskFrequency1 = f1;
    s.fskFrequency2 = f2;
    s.pmState = Ask(OnOff::NoMatch, [&](auto* v) { in.GetPhaseModulationState(v); });
    s.pmSource = Ask(PmSource::NoMatch, [&](auto* v) { in.GetPhaseModulationSource(v); });
    s.pmUnits = Ask(PmUnits::NoMatch, [&](auto* v) { in.GetPhaseModulationUnits(v); });
    s.pmDeviation = Ask(0.0, [&](auto* v) { in.GetPhaseModulationDeviation(v); });
    // Without the companion these fields stay unset, so they are not written to a file and a later
    // restore leaves them alone.
    if (companionPresent) {
        s.input1Impedance =
            Ask(InputImpedance::NoMatch, [&](auto* v) { in.GetInput1Impedance(v); });
        s.input2Impedance =
            Ask(InputImpedance::NoMatch, [&](auto* v) { in.GetInput2Impedance(v); });
        s.input1Attenuation = Ask(int16_t{0}, [&](auto* v) { in.GetInput1Attenuation(v); });
        s.input2Attenuation = Ask(int16_t{0}, [&](auto* v) { in.GetInput2Attenuation(v); });
        s.output2Impedance =
            Ask(Output2Impedance::NoMatch, [&](auto* v) { in.GetOutput2Impedance(v); });
        s.output2Attenuation =
            Ask(Attenuation::NoMatch, [&](auto* v) { in.GetOutput2Attenuation(v); });
        s.output2State = Ask(OnOff::NoMatch, [&](auto* v) { in.GetOutput2State(v); });
        s.output3Impedance =
            Ask(OutputImpedance::NoMatch, [&](auto* v) { in.GetOutput3Impedance(v); });
        s.output4Impedance =
            Ask(OutputImpedance::NoMatch, [&](auto* v) { in.GetOutput4Impedance(v); });
    }

    for (const std::string& name : Catalog(in, true)) {
        // GetSegmentVoltages takes no name, so the segment must be selected first. Reading
        // therefore moves the instrument's selection through the catalog, and the same holds for
        // the sequences below.
        in.SelectSegment(name.c_str(), kChecked);
        std::string points;
        in.GetSegmentVoltages(&points);
        s.segments.push_back({name, Reals(points)});
    }
    for (const std::string& name : Catalog(in, false)) {
        in.SelectSequence(name.c_str(), kChecked);
        std::string names;
        std::string counts;
        in.GetSequenceSegments(&names);
        in.GetSequenceDwellCounts(&counts);
        SetupSequence sequence{name, {}};
        const std::vector<std::string> segments = Pieces(names);
        const std::vector<double> dwell = Reals(counts);
        // The names decide how many entries there are, and a name without a count plays once.
        // Names A,B with counts 2 give the entries 2 A and 1 B; surplus counts are ignored.
        for (std::size_t i = 0; i < segments.size(); ++i)
            sequence.entries.push_back(
                {i < dwell.size() ? static_cast<int32_t>(dwell[i]) : 1, segments[i]});
        s.sequences.push_back(std::move(sequence));
    }
    std::string frequencies;
    in.GetFrequencyListPoints(&frequencies);
    // An empty reply leaves the list unset, so a restore sends no list command instead of one with
    // an empty argument.
    if (std::vector<double> points = Reals(frequencies); !points.empty())
        s.frequencyList = std::move(points);

    int16_t running = 0;
    in.QueryOperationCondition(&running);
    // Only a condition of exactly 1 is saved as On; any other value is saved as Off.
    s.running = running == 1 ? OnOff::On : OnOff::Off;
    // Codes the instrument did not answer with a known keyword are left out.
    const auto known = [](auto& code) {
        // Fields that were never read, such as those of an absent companion, are unset already and
        // are skipped by the first test.
        if (code && CodeNumber(*code) < 0)
            code.reset();
    };
    // A new code setting has to be added to this list, or an unmatched answer stays in the setup.
    // Clearing a unit has a further effect: RestoreInstrumentSetup sends the amplitude only
    // together with voltageUnit, and the deviation only together with pmUnits.
    known(s.functionCode);
    known(s.voltageUnit);
    known(s.outputState);
    known(s.outputFilter);
    known(s.outputLoad);
    known(s.outputImpedance);
    known(s.rampPolarity);
    known(s.frequencyMode);
    known(s.referenceSource);
    known(s.sweepSpacing);
    known(s.sweepDirection);
    known(s.fskSource);
    known(s.pmState);
    known(s.pmSource);
    known(s.pmUnits);
    known(s.input1Impedance);
    known(s.input2Impedance);
    known(s.output2Impedance);
    known(s.output2Attenuation);
    known(s.output2State);
    known(s.output3Impedance);
    known(s.output4Impedance);
    return s;
}

// Adds the editors' contents to a setup and overwrites the same fields if they were set. Settings
// read from the instrument are not touched, except that userFunction is taken from the editor's
// sequence name.
void AddEditorLists(InstrumentSetup& setup, const InstrumentSettings& settings) {
    // Limits a stored length to 0 through kListCapacity before it is used as an iterator offset or
    // loop bound, so a length of -3 copies nothing.
    const auto length = [](int16_t n) {
        return static_cast<std::size_t>(std::clamp<int>(n, 0, kListCapacity));
    };
    setup.segmentEditorName = settings.segmentName;
    setup.segmentEditorPoints = std::vector<double>(settings.segmentList.values.begin(),
                                                    settings.segmentList.values.begin() +
                                                        length(settings.segmentList.length));
    setup.frequencyEditorPoints = std::vector<double>(settings.frequencyList.values.begin(),
                                                      settings.frequencyList.values.begin() +
                                                          length(settings.frequencyList.length));
    setup.sequenceEditorName = settings.sequenceName;
    std::vector<SetupSequenceEntry> entries;
    for (std::size_t i = 0; i < length(settings.sequenceList.length); ++i)
        entries.push_back(
            {settings.sequenceList.values.repeats[i], settings.sequenceList.values.segments[i]});
    // An empty editor is saved as a present but empty list, which differs from an unset one:
    // ApplyEditorLists then empties the editor instead of leaving it alone.
    setup.sequenceEditorEntries = std::move(entries);
    // The sequence the editor names is the user function a running signal
    // plays.
    setup.userFunction = settings.sequenceName;
    // Names the setup file cannot hold are left out rather than saved wrong.
    if (!IsSetupName(*setup.segmentEditorName))
        setup.segmentEditorName.reset();
    // Dereferencing is valid in these tests because all three names were assigned above. Each is
    // tested separately, since userFunction is a field of its own even though it holds the same
    // text.
    if (!IsSetupName(*setup.sequenceEditorName))
        setup.sequenceEditorName.reset();
    if (!IsSetupName(*setup.userFunction))
        setup.userFunction.reset();
}

// Fills the editors from a setup without talking to the instrument. Unset fields leave the
// matching editor as it was.
void ApplyEditorLists(const InstrumentSetup& setup, InstrumentSettings& settings) {
    const auto fill = [](const std::vector<double>& points, auto& list) {
        // A longer list is cut to the editor's capacity. Slots past the new length keep their old
        // values, so readers must go by length.
        const std::size_t n = std::min<std::size_t>(points.size(), kListCapacity);
        std::copy_n(points.begin(), n, list.values.begin());
        list.length = static_cast<int16_t>(n);
        // The current position counts from 1, and 0 means that the list is empty.
        list.current = static_cast<int16_t>(n > 0 ? 1 : 0);
    };
    if (setup.segmentEditorName)
        settings.segmentName = *setup.segmentEditorName;
    if (setup.segmentEditorPoints)
        fill(*setup.segmentEditorPoints, settings.segmentList);
    if (setup.frequencyEditorPoints)
        fill(*setup.frequencyEditorPoints, settings.frequencyList);
    if (setup.sequenceEditorName)
        settings.sequenceName = *setup.sequenceEditorName;
    // Both names go to the same field, so the order decides: when a setup holds a user function as
    // well as an editor name, the user function wins.
    if (setup.userFunction)
        settings.sequenceName = *setup.userFunction;
    if (setup.sequenceEditorEntries) {
        const auto& entries = *setup.sequenceEditorEntries;
        const std::size_t n = std::min<std::size_t>(entries.size(), kListCapacity);
        auto& list = settings.sequenceList;
        for (std::size_t i = 0; i < n; ++i) {
            // The editor stores repeats in 16 bits, so the count is limited before the cast: 40000
            // becomes 32767 and -1 becomes 0. Without the limit, 40000 would turn negative.
            list.values.repeats[i] =
                static_cast<int16_t>(std::clamp<int32_t>(entries[i].dwellCount, 0, INT16_MAX));
            list.values.segments[i] = entries[i].segment;
        }
        list.length = static_cast<int16_t>(n);
        list.current = static_cast<int16_t>(n > 0 ? 1 : 0);
    }
}

// Sends a setup to the instrument in a fixed order and returns what was refused or why it stopped.
// Settings already sent are not taken back after a cancel, so the instrument can be left with part
// of the setup.
RestoreOutcome RestoreInstrumentSetup(CInstrument& instrument, const InstrumentSetup& s,
                                      bool companionPresent, const std::function<bool()>& cancel) {
    Restorer r(instrument, cancel);
    CInstrument& in = instrument;

    // The signal is stopped and the output switched off before anything else changes, so the
    // intermediate combinations of old and new settings don't reach the output. A restore that
    // stops midway never reaches the steps at the end that set the saved output state and start
    // the signal.
    r.Apply("running", [&] { in.Abort(); });
    r.Apply("outputState", [&] { in.SetOutputState(OnOff::Off, kChecked); });

    // The lists first: a user function names them.
    for (std::size_t i = 0; i < s.segments.size(); ++i) {
        const SetupSegment& segment = s.segments[i];
        // The number counts from 1, so a refusal is reported under the same prefix the setup file
        // uses, such as segment.1.
        r.Apply("segment." + std::to_string(i + 1), [&] {
            in.SelectSegment(segment.name.c_str(), kChecked);
            // The length and the points apply to the selected segment, so the selection comes
            // first, and the length is defined before the points that fill it.
            in.DefineSegmentLength(static_cast<int32_t>(segment.points.size()), kChecked);
            in.SetSegmentVoltages(NumberList(segment.points).c_str(), kChecked);
        });
    }
    for (std::size_t i = 0; i < s.sequences.size(); ++i) {
        const SetupSequence& sequence = s.sequences[i];
        r.Apply("sequence." + std::to_string(i + 1), [&] {
            std::string names;
            std::string counts;
            for (const SetupSequenceEntry& entry : sequence.entries) {
                // Names and counts are built as two parallel lists. The entries 2 RAMP1 and 1
                // RAMP2 become "RAMP1,RAMP2" and "2,1", so both must keep the order of the
                // entries.
                names += (names.empty() ? "" : ",") + entry.segment;
                counts += (counts.empty() ? "" : ",") + std::to_string(entry.dwellCount);
            }
            in.SelectSequence(sequence.name.c_str(), kChecked);
            in.DefineSequenceLength(static_cast<int16_t>(sequence.entries.size()), kChecked);
            in.SetSequenceSegments(names.c_str(), kChecked);
            in.SetSequenceDwellCounts(counts.c_str(), kChecked);
        });
    }
    r.Optional("userFunction", s.userFunction,
               [&](const std::string& name) { in.SetUserFunction(name.c_str(), kChecked); });

    // The waveform, its units and load, then the levels.
    r.Optional("functionCode", s.functionCode, [&](auto v) { in.SetFunction(v, kChecked); });
    // The unit has no key of its own in the file, being written with the amplitude, so a refusal
    // is reported as amplitude. It is sent before the level because the saved number is in this
    // unit.
    if (s.amplitude && s.voltageUnit)
        r.Apply("amplitude", [&] { in.SetVoltageUnit(*s.voltageUnit, kChecked); });
    r.Optional("outputLoad", s.outputLoad, [&](auto v) { in.SetOutputLoad(v, kChecked); });
    r.Optional("outputImpedance", s.outputImpedance,
               [&](auto v) { in.SetOutputImpedance(v, kChecked); });
    r.Optional("outputFilter", s.outputFilter, [&](auto v) { in.SetOutputFilter(v, kChecked); });
    r.Optional("rampPolarity", s.rampPolarity, [&](auto v) { in.SetRampPolarity(v, kChecked); });
    // Without its unit the number could be taken in whatever unit the instrument is using, so it
    // is left out.
    if (s.voltageUnit)
        r.Optional("amplitude", s.amplitude, [&](double v) { in.SetVoltage(v, kChecked); });
    r.Optional("voltageOffset", s.voltageOffset,
               [&](double v) { in.SetVoltageOffset(v, kChecked); });

    // Mode, range and reference before the frequencies.
    r.Optional("frequencyMode", s.frequencyMode, [&](auto v) { in.SetFrequencyMode(v, kChecked); });
    r.Optional("frequencyRange", s.frequencyRange,
               [&](int16_t v) { in.SetFrequencyRange(v, kChecked); });
    r.Optional("referenceSource", s.referenceSource,
               [&](auto v) { in.SetReferenceSource(v, kChecked); });
    r.Optional("referenceFrequency", s.referenceFrequency,
               [&](double v) { in.SetReferenceExternalFrequency(v, kChecked); });
    r.Optional("frequency", s.frequency, [&](double v) { in.SetFrequency(v, kChecked); });
    r.Optional("sweepStart", s.sweepStart,
               [&](double v) { in.SetFrequencyStart(v, SweepPairMode::StartStop, kChecked); });
    r.Optional("sweepStop", s.sweepStop,
               [&](double v) { in.SetFrequencyStop(v, SweepPairMode::StartStop, kChecked); });
    r.Optional("sweepTime", s.sweepTime, [&](double v) { in.SetSweepTime(v, kChecked); });
    r.Optional("sweepSpacing", s.sweepSpacing, [&](auto v) { in.SetSweepSpacing(v, kChecked); });
    r.Optional("sweepDirection", s.sweepDirection,
               [&](auto v) { in.SetSweepDirection(v, kChecked); });
    r.Optional("fskSource", s.fskSource, [&](auto v) { in.SetFskSource(v, kChecked); });
    // The instrument takes both frequencies in one call, so a setup that holds only one of them
    // changes neither. A refusal of the pair is listed under the first key.
    if (s.fskFrequency1 && s.fskFrequency2)
        r.Apply("fskFrequency1",
                [&] { in.SetFskFrequencies(*s.fskFrequency1, *s.fskFrequency2, kChecked); });
    r.Optional("frequencyList", s.frequencyList, [&](const std::vector<double>& v) {
        in.SetFrequencyListPoints(NumberList(v).c_str(), kChecked);
    });

    // Phase modulation: the units before the deviation.
    if (s.pmDeviation && s.pmUnits)
        r.Apply("pmDeviation", [&] { in.SetPhaseModulationUnits(*s.pmUnits, kChecked); });
    if (s.pmUnits)
        r.Optional("pmDeviation", s.pmDeviation,
                   [&](double v) { in.SetPhaseModulationDeviation(v, kChecked); });
    r.Optional("pmSource", s.pmSource, [&](auto v) { in.SetPhaseModulationSource(v, kChecked); });
    // The state comes last in this group, so modulation is switched on only after its deviation
    // and source have been sent.
    r.Optional("pmState", s.pmState, [&](auto v) { in.SetPhaseModulationState(v, kChecked); });

    // Companion settings in the setup are passed over when no companion is present, and they are
    // not listed as refused.
    if (companionPresent) {
        r.Optional("input1Impedance", s.input1Impedance,
                   [&](auto v) { in.SetInput1Impedance(v, kChecked); });
        r.Optional("input2Impedance", s.input2Impedance,
                   [&](auto v) { in.SetInput2Impedance(v, kChecked); });
        r.Optional("input1Attenuation", s.input1Attenuation,
                   [&](int16_t v) { in.SetInput1Attenuation(v, kChecked); });
        r.Optional("input2Attenuation", s.input2Attenuation,
                   [&](int16_t v) { in.SetInput2Attenuation(v, kChecked); });
        r.Optional("output2Impedance", s.output2Impedance,
                   [&](auto v) { in.SetOutput2Impedance(v, kChecked); });
        r.Optional("output2Attenuation", s.output2Attenuation,
                   [&](auto v) { in.SetOutput2Attenuation(v, kChecked); });
        r.Optional("output2State", s.output2State,
                   [&](auto v) { in.SetOutput2State(v, kChecked); });
        r.Optional("output3Impedance", s.output3Impedance,
                   [&](auto v) { in.SetOutput3Impedance(v, kChecked); });
        r.Optional("output4Impedance", s.output4Impedance,
                   [&](auto v) { in.SetOutput4Impedance(v, kChecked); });
    }

    // The saved output state is sent only now, after the levels, frequencies and modulation have
    // been.
    r.Optional("outputState", s.outputState, [&](auto v) { in.SetOutputState(v, kChecked); });
    // Comparing the optional with On is false when it is unset, so the signal starts only if the
    // setup says it was running. It comes after the output state so that the signal starts with
    // everything else in place.
    if (s.running == OnOff::On)
        r.Apply("running", [&] { in.Initiate(); });
    return r.outcome;
}
