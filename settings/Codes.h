// The codes of the instrument's enumerated settings, shared by every layer of
// the panel program. A code's number is the position of its keyword in the
// command's keyword list (the live instrument's table holds the keywords);
// combo boxes list their items in code order, so an item's index is its
// code's number. Every type also holds NoMatch (-1): the code of a reply that
// matches none of the keywords, which leaves a combo box without a selection.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

enum class FunctionCode : int16_t { NoMatch = -1, Dc, Sine, Square, Triangle, Ramp, User };

enum class FrequencyMode : int16_t { NoMatch = -1, Cw, Fixed, Sweep, List, Fsk };

enum class VoltageUnit : int16_t {
    NoMatch = -1,
    Dbm,
    Volts,
    VoltsPeak,
    VoltsPeakToPeak,
    VoltsRms,
    Watts
};

// The load the amplitude is calibrated for; Infinite means no compensation.
enum class OutputLoad : int16_t { NoMatch = -1, Ohms50, Ohms75, Infinite };

// The generator's source impedance, and the companion's outputs 3 and 4.
enum class OutputImpedance : int16_t { NoMatch = -1, Ohms50, Ohms75 };

// The output low-pass filter: off, or on at its minimum or maximum cut-off.
enum class OutputFilter : int16_t { NoMatch = -1, Off, Cutoff250kHz, Cutoff10MHz };

// Ramp and square polarity.
enum class Polarity : int16_t { NoMatch = -1, Normal, Inverted };

// Every two-state setting: output, modulation states, the companion's
// output 2.
enum class OnOff : int16_t { NoMatch = -1, Off, On };

enum class PmUnits : int16_t { NoMatch = -1, Degrees, Radians };

// The phase modulation's source: digital port, internal, VXI data bus, local
// bus.
enum class PmSource : int16_t { NoMatch = -1, DigitalPort, Internal, VxiBus, LocalBus };

// Which two of the four sweep quantities the operator sets; the other two
// follow from them.
enum class SweepPairMode : int16_t {
    NoMatch = -1,
    StartStop,
    StartCenter,
    StartSpan,
    CenterSpan,
    CenterStop,
    StopSpan
};

enum class SweepSpacing : int16_t { NoMatch = -1, Log, Linear };

enum class SweepDirection : int16_t { NoMatch = -1, Up, Down };

// What advances a sweep or a list.
enum class TriggerSource : int16_t { NoMatch = -1, Bus, Hold, Link, Timer };

// The reference oscillator.
enum class ReferenceSource : int16_t {
    NoMatch = -1,
    Internal1,
    Internal2,
    External,
    Clk10,
    Eclt0,
    Eclt1
};

// What switches between the two FSK frequencies.
enum class FskSource : int16_t {
    NoMatch = -1,
    External,
    Ttlt0,
    Ttlt1,
    Ttlt2,
    Ttlt3,
    Ttlt4,
    Ttlt5,
    Ttlt6,
    Ttlt7
};

// The companion's inputs 1 and 2.
enum class InputImpedance : int16_t { NoMatch = -1, Ohms50, Ohms75, Megohm1 };

// The companion's output 2.
enum class Output2Impedance : int16_t { NoMatch = -1, Ohms0, Ohms50, Ohms75 };

// The companion's output 2 attenuator, in steps of 20 dB: code n is n x 20 dB.
enum class Attenuation : int16_t { NoMatch = -1, Db0, Db20 };

// Any of the code types above.
template <class T>
concept InstrumentCode = std::is_enum_v<T> && std::same_as<std::underlying_type_t<T>, int16_t>;

// A code's number, as a combo box index or a toggle state uses it.
template <InstrumentCode Code> constexpr int16_t CodeNumber(Code code) {
    return static_cast<int16_t>(code);
}

// The code with the given number. Numbers outside the type's keywords stay
// as they are; whoever sends the code checks it.
template <InstrumentCode Code> constexpr Code CodeFromNumber(int number) {
    return static_cast<Code>(static_cast<int16_t>(number));
}
