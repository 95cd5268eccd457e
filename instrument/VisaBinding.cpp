/*
 * Fills the table of VISA entry points by name, either through a caller's lookup or from a loaded
 * library.
 */
#include "instrument/VisaBinding.h"

#include <dlfcn.h>

namespace {

// The cast hides any mismatch from the compiler, so each name must belong to its slot's function
// type.
template <class F> void Bind(F& slot, const SymbolLookup& lookup, const char* name) {
    slot = reinterpret_cast<F>(lookup(name));
}

} // namespace

VisaBinding BindVisa(const SymbolLookup& lookup) {
    VisaBinding v;
    Bind(v.openDefaultRM, lookup, "viOpenDefaultRM");
    Bind(v.findRsrc, lookup, "viFindRsrc");
    Bind(v.findNext, lookup, "viFindNext");
    Bind(v.open, lookup, "viOpen");
    Bind(v.getAttribute, lookup, "viGetAttribute");
    Bind(v.write, lookup, "viWrite");
    Bind(v.read, lookup, "viRead");
    Bind(v.close, lookup, "viClose");
    Bind(v.flush, lookup, "viFlush");
    Bind(v.setAttribute, lookup, "viSetAttribute");
    Bind(v.statusDesc, lookup, "viStatusDesc");
    return v;
}

VisaBinding BindVisa(void* library) {
    // On Linux, dlsym takes a null handle as a search of the whole program; the empty table
    // returned here reports itself incomplete instead.
    if (!library)
        return {};
    return BindVisa([library](const char* name) { return dlsym(library, name); });
}
