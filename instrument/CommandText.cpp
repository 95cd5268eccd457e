/*
 * Tests text byte by byte and turns a hit into an InstrumentError.
 */
#include "instrument/CommandText.h"

#include <algorithm>

bool SplitsCommand(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Uncast, bytes from 0x80 up would be negative where char is signed, and be refused.
        return c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

void CheckCommandText(CInstrument& instrument, std::string_view text) {
    if (!SplitsCommand(text))
        return;
    instrument.lastStatus = kStatusTextSplitsCommand;
    throw InstrumentError();
}
