// The one check that every text put into an instrument command passes:
// names come from the operator's typing, from list files and from the
// settings, and a semicolon in one would end the command there and run what
// follows as a command of its own (`A;*RST`, `S;OUTP 1`), a control
// character (a line end) would end the message.
#pragma once

#include <string_view>

#include "instrument/Instrument.h"

// Whether `text`, put into a command as it is, would split it.
bool SplitsCommand(std::string_view text);

// Refuses a text that would split its command: stores
// kStatusTextSplitsCommand as the instrument's last status and raises
// InstrumentError, so that the caller reports it like any failed operation
// and nothing goes to the instrument. A handler whose first commands carry
// no name may check the name before them, so that none of them is sent.
void CheckCommandText(CInstrument& instrument, std::string_view text);
