// Between an instrument and a setup: reading every setting fresh from the
// instrument, and restoring a setup onto it in an order the instrument
// accepts from any state it may be in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "instrument/Instrument.h"
#include "settings/InstrumentSettings.h"
#include "setups/SetupFile.h"

// The identity a setup records: a live instrument's identity reply without
// its line end; empty for the emulation, which has none of its own.
std::string InstrumentIdentityText(CInstrument& instrument);

// Reads the instrument's settings, the lists defined in it (each segment and
// sequence selected in turn, the selection restored afterwards) and whether
// its signal runs; the kvx7721's settings only when `companionPresent`.
// Raises InstrumentError when the instrument fails a query.
InstrumentSetup ReadInstrumentSetup(CInstrument& instrument, bool companionPresent);

// The list editors' names and contents, and the user function (the
// sequence the editor names), from the settings record the editors show: the
// instrument has no query for them.
void AddEditorLists(InstrumentSetup& setup, const InstrumentSettings& settings);

// The reverse, for an opened setup: the editors' names and contents it
// holds replace those in the settings record; what it does not hold stays.
void ApplyEditorLists(const InstrumentSetup& setup, InstrumentSettings& settings);

// A setting the instrument refused, and its own words for why.
struct RefusedSetting {
    std::string key;
    std::string message;
};

struct RestoreOutcome {
    std::vector<RefusedSetting> refused;
    bool cancelled = false; // stopped before the end
    // Why it stopped, when the instrument stopped it: the status of a call
    // that timed out, was cancelled or found the link lost (0 otherwise).
    int32_t stoppedStatus = 0;
};

// Restores every setting the setup holds, each with one checked command:
// the signal aborted and the output off first; the segments, the sequences
// and the user function; the function, units and load before the amplitude;
// the frequency mode, range and reference before the frequencies; phase
// modulation; the kvx7721 only when `companionPresent`; the output state and
// a running signal last. A refused setting is noted with the instrument's
// messages and the rest go on. `cancel`, asked before each setting, stops
// the restore when it returns true; so does a call that times out, is
// cancelled or finds the link lost.
RestoreOutcome RestoreInstrumentSetup(CInstrument& instrument, const InstrumentSetup& setup,
                                      bool companionPresent,
                                      const std::function<bool()>& cancel = {});
