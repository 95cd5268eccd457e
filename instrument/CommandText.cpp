#include "instrument/CommandText.h"

#include "lists/CatalogNames.h"

void CheckCommandText(CInstrument& instrument, std::string_view text) {
    if (!SplitsTheCommand(text))
        return;
    instrument.lastStatus = kStatusTextSplitsCommand;
    throw InstrumentError();
}
