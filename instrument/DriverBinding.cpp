/*
 * Fills the driver table by asking a lookup for one exported name per slot; the handle overload
 * wraps dlsym as that lookup, so both overloads share one path.
 */
#include "instrument/DriverBinding.h"

#include <dlfcn.h>

namespace {

// F is deduced from the slot, so the cast yields the type the header took from the driver's
// declaration. Only the name string ties a slot to its function: a wrong pairing would still
// compile.
template <class F> void Bind(F& slot, const SymbolLookup& lookup, const char* name) {
    // dlsym hands out object pointers; POSIX guarantees the round trip to a
    // function pointer.
    slot = reinterpret_cast<F>(lookup(name));
}

} // namespace

DriverBinding BindDriver(const SymbolLookup& lookup) {
    DriverBinding d;
    Bind(d.init, lookup, "kvx7720_init");
    Bind(d.timeOut, lookup, "kvx7720_timeOut");
    Bind(d.errorQueryDetect, lookup, "kvx7720_errorQueryDetect");
    Bind(d.cmd, lookup, "kvx7720_cmd");
    Bind(d.cmdInt, lookup, "kvx7720_cmdInt");
    Bind(d.cmdInt16_Q, lookup, "kvx7720_cmdInt16_Q");
    Bind(d.cmdInt32_Q, lookup, "kvx7720_cmdInt32_Q");
    Bind(d.cmdReal, lookup, "kvx7720_cmdReal");
    Bind(d.cmdReal32_Q, lookup, "kvx7720_cmdReal32_Q");
    Bind(d.cmdReal64_Q, lookup, "kvx7720_cmdReal64_Q");
    Bind(d.cmdString, lookup, "kvx7720_cmdString");
    Bind(d.cmdString_Q, lookup, "kvx7720_cmdString_Q");
    Bind(d.opc_Q, lookup, "kvx7720_opc_Q");
    Bind(d.readStatusByte_Q, lookup, "kvx7720_readStatusByte_Q");
    Bind(d.close, lookup, "kvx7720_close");
    Bind(d.reset, lookup, "kvx7720_reset");
    Bind(d.self_test, lookup, "kvx7720_self_test");
    Bind(d.error_query, lookup, "kvx7720_error_query");
    Bind(d.error_message, lookup, "kvx7720_error_message");
    Bind(d.revision_query, lookup, "kvx7720_revision_query");
    return d;
}

DriverBinding BindDriver(void* library) {
    // On Linux, dlsym takes a null handle as the default search scope and could find symbols
    // outside the driver library.
    if (!library)
        return {};
    return BindDriver([library](const char* name) { return dlsym(library, name); });
}
