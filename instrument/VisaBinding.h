// The VISA functions that discovery and the live instrument call, as a table
// of pointers filled by name from the loaded VISA library (or, in tests, from
// in-process fakes). A function the library does not export stays null.
#pragma once

#include "instrument/DriverBinding.h"
#include "visa/visa.h"

struct VisaBinding {
    decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&viFindRsrc) findRsrc = nullptr;
    decltype(&viFindNext) findNext = nullptr;
    decltype(&viOpen) open = nullptr;
    decltype(&viGetAttribute) getAttribute = nullptr;
    decltype(&viWrite) write = nullptr;
    decltype(&viRead) read = nullptr;
    decltype(&viClose) close = nullptr;
    // Looked up with the others but never called, so not required.
    decltype(&viFlush) flush = nullptr;
    // Optional: without them a raw socket's identity reply is read without
    // its termination character, and a failure's status is shown in hex.
    decltype(&viSetAttribute) setAttribute = nullptr;
    decltype(&viStatusDesc) statusDesc = nullptr;

    // Whether every function that is called was found. A library that lacks
    // one is no more usable than a missing library.
    bool IsComplete() const {
        return openDefaultRM && findRsrc && findNext && open && getAttribute && write && read &&
               close;
    }
};

VisaBinding BindVisa(const SymbolLookup& lookup);
VisaBinding BindVisa(void* library);
