// The operator's setup file: every setting of the generator (and of the
// kvx7721 when it is present), the list editors' contents and the lists
// defined in the instrument, as UTF-8 text a person can read, diff and edit.
//
//   kvx7720-setup 1.0
//   identity = <the instrument's identity reply>
//   program = <the program's name and version>
//   functionCode = SIN
//   amplitude = 0.5 VPP
//   voltageOffset = 0 V
//   ...
//   segment.1.name = RAMP1
//   segment.1.points = 0, 0.25, 0.5 V
//   sequence.1.name = SEQ1
//   sequence.1.entries = 2 RAMP1, 1 RAMP2
//
// The first line names the format and its version (major.minor); a reader
// takes every minor version of its own major one and older majors. Then one
// "key = value" entry a line; blank lines and lines starting with "#" are
// skipped. Numbers are written in the shortest text that reads back exactly,
// with "." whatever the locale, and carry their unit after a space.
//
// Reading checks the whole text before anything is used: a text that is not
// a setup, a newer major version, a syntax error, a value of the wrong type,
// a number that is not finite, a name that holds ";", a quote, a space, a
// comma or a control character, or a key given twice refuses the whole file
// with a message that names the line and key. Unknown keys are listed and
// skipped; a key that is missing leaves its setting unset (std::nullopt), so
// that restoring leaves that setting as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileAccess.h"
#include "settings/Codes.h"

inline constexpr const char* kSetupFormatName = "kvx7720-setup";
inline constexpr int kSetupFormatMajor = 1;
inline constexpr int kSetupFormatMinor = 0;
// InstrumentSetup files larger than this are refused unread.
inline constexpr std::size_t kSetupFileMaxBytes = 16u * 1024u * 1024u;

// A segment defined in the instrument: its name and its points (volts).
struct SetupSegment {
    std::string name;
    std::vector<double> points;

    bool operator==(const SetupSegment&) const = default;
};

// One entry of a sequence: how many times a segment plays, and which one.
struct SetupSequenceEntry {
    int32_t dwellCount = 1;
    std::string segment;

    bool operator==(const SetupSequenceEntry&) const = default;
};

struct SetupSequence {
    std::string name;
    std::vector<SetupSequenceEntry> entries;

    bool operator==(const SetupSequence&) const = default;
};

// Everything a setup holds. Each setting is optional: what a file does not
// name is left unset.
struct InstrumentSetup {
    std::string identity; // the instrument's identity reply when it was saved
    std::string program;  // the program and version that saved it

    // Output and waveform.
    std::optional<FunctionCode> functionCode;
    std::optional<VoltageUnit> voltageUnit; // written with the amplitude
    std::optional<double> amplitude;        // in voltageUnit
    std::optional<double> voltageOffset;    // V
    std::optional<OnOff> outputState;
    std::optional<OutputFilter> outputFilter;
    std::optional<OutputLoad> outputLoad;
    std::optional<OutputImpedance> outputImpedance;
    std::optional<Polarity> rampPolarity;

    // Frequency.
    std::optional<FrequencyMode> frequencyMode;
    std::optional<int16_t> frequencyRange;
    std::optional<ReferenceSource> referenceSource;
    std::optional<double> referenceFrequency; // Hz, the external reference
    std::optional<double> frequency;          // Hz
    std::optional<double> sweepStart;         // Hz
    std::optional<double> sweepStop;          // Hz
    std::optional<double> sweepTime;          // s
    std::optional<SweepSpacing> sweepSpacing;
    std::optional<SweepDirection> sweepDirection;
    std::optional<FskSource> fskSource;
    std::optional<double> fskFrequency1; // Hz
    std::optional<double> fskFrequency2; // Hz

    // Phase modulation.
    std::optional<OnOff> pmState;
    std::optional<PmSource> pmSource;
    std::optional<PmUnits> pmUnits;    // written with the deviation
    std::optional<double> pmDeviation; // in pmUnits

    // The kvx7721.
    std::optional<InputImpedance> input1Impedance;
    std::optional<InputImpedance> input2Impedance;
    std::optional<int16_t> input1Attenuation; // dB
    std::optional<int16_t> input2Attenuation; // dB
    std::optional<Output2Impedance> output2Impedance;
    std::optional<Attenuation> output2Attenuation;
    std::optional<OnOff> output2State;
    std::optional<OutputImpedance> output3Impedance;
    std::optional<OutputImpedance> output4Impedance;

    // The lists defined in the instrument, and the user function.
    std::vector<SetupSegment> segments;
    std::vector<SetupSequence> sequences;
    std::optional<std::vector<double>> frequencyList; // Hz
    std::optional<std::string> userFunction;

    // The list editors: names and contents.
    std::optional<std::string> segmentEditorName;
    std::optional<std::vector<double>> segmentEditorPoints; // V
    std::optional<std::string> sequenceEditorName;
    std::optional<std::vector<SetupSequenceEntry>> sequenceEditorEntries;
    std::optional<std::vector<double>> frequencyEditorPoints; // Hz

    // Whether the signal was running.
    std::optional<OnOff> running;

    bool operator==(const InstrumentSetup&) const = default;
};

struct SetupReadResult {
    bool ok = false;
    std::string error; // "line N (key): reason" when the text was refused
    InstrumentSetup setup;
    std::vector<std::string> unknownKeys; // "line N: key", skipped
};

// The text of a setup; unset settings are left out. Fails (empty text and a
// reason in `error`) for a name the reader would refuse, or a number that is
// not finite.
bool SetupText(const InstrumentSetup& setup, std::string& text, std::string& error);
SetupReadResult ParseSetup(std::string_view text);

// Saves atomically through ReplaceFileContents; reads through
// ReadRegularFile, refusing files over kSetupFileMaxBytes unread. Errors name
// the file.
FileWriteResult WriteSetupFile(const std::string& path, const InstrumentSetup& setup);
SetupReadResult ReadSetupFile(const std::string& path);

// Whether a list or function name can be written to and read from a setup,
// and sent to the instrument as one name.
bool IsSetupName(std::string_view name);
