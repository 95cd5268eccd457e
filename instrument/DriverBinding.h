// The instrument driver's functions as a table of pointers, one per function.
// The table is filled by name from the loaded driver library; tests fill it
// from in-process fakes. A function the library does not export stays null,
// and nothing calls a null entry.
#pragma once

#include <functional>

#include "driver/kvx7720.h"

struct DriverBinding {
    decltype(&kvx7720_init) init = nullptr;
    decltype(&kvx7720_timeOut) timeOut = nullptr;
    decltype(&kvx7720_errorQueryDetect) errorQueryDetect = nullptr;
    decltype(&kvx7720_cmd) cmd = nullptr;
    decltype(&kvx7720_cmdInt) cmdInt = nullptr;
    decltype(&kvx7720_cmdInt16_Q) cmdInt16_Q = nullptr;
    // Looked up with the others but never called.
    decltype(&kvx7720_cmdInt32_Q) cmdInt32_Q = nullptr;
    decltype(&kvx7720_cmdReal) cmdReal = nullptr;
    // Looked up with the others but never called.
    decltype(&kvx7720_cmdReal32_Q) cmdReal32_Q = nullptr;
    decltype(&kvx7720_cmdReal64_Q) cmdReal64_Q = nullptr;
    decltype(&kvx7720_cmdString) cmdString = nullptr;
    decltype(&kvx7720_cmdString_Q) cmdString_Q = nullptr;
    decltype(&kvx7720_opc_Q) opc_Q = nullptr;
    decltype(&kvx7720_readStatusByte_Q) readStatusByte_Q = nullptr;
    decltype(&kvx7720_close) close = nullptr;
    decltype(&kvx7720_reset) reset = nullptr;
    decltype(&kvx7720_self_test) self_test = nullptr;
    decltype(&kvx7720_error_query) error_query = nullptr;
    decltype(&kvx7720_error_message) error_message = nullptr;
    decltype(&kvx7720_revision_query) revision_query = nullptr;

    // Whether the three functions that open and set up a session are there.
    bool HasSessionSetup() const { return init && timeOut && errorQueryDetect; }
};

// Finds a function by its exported name; null when there is none.
using SymbolLookup = std::function<void*(const char* name)>;

// Fills the table through `lookup`.
DriverBinding BindDriver(const SymbolLookup& lookup);
// Fills the table from a library handle returned by dlopen.
DriverBinding BindDriver(void* library);
