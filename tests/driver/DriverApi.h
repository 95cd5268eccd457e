// The real driver library, loaded with dlopen from the build tree as the
// panel loads it, and its functions looked up by name.
#ifndef KVX7720_TESTS_DRIVERAPI_H
#define KVX7720_TESTS_DRIVERAPI_H

#include "driver/kvx7720.h"
#include "visa/visa.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

// Holds a typed pointer for each listed driver function, built from one macro list that is
// expanded twice: first to declare the members, then to look each of them up. Get() forms the path
// from BuildDir(), has Load() open the library and resolve the names, and keeps the result for all
// later callers. A library that does not open or a missing name throws, so callers of Get() never
// see a half-filled table. Nothing here closes the handle, which keeps the pointers valid.
struct DriverApi {
    void* handle = nullptr;
// The type comes from the header's declaration, so pointer and prototype cannot drift apart; "::"
// picks the global function over the member of the same name.
#define KVX_DRIVER_FUNCTION(name) decltype(&::name) name = nullptr;
// KVX_DRIVER_FUNCTION is expanded where the list is used, not here, so it can be redefined between
// uses.
#define KVX_DRIVER_FUNCTIONS                                                                       \
    KVX_DRIVER_FUNCTION(kvx7720_init)                                                              \
    KVX_DRIVER_FUNCTION(kvx7720_close)                                                             \
    KVX_DRIVER_FUNCTION(kvx7720_reset)                                                             \
    KVX_DRIVER_FUNCTION(kvx7720_timeOut)                                                           \
    KVX_DRIVER_FUNCTION(kvx7720_errorQueryDetect)                                                  \
    KVX_DRIVER_FUNCTION(kvx7720_cmd)                                                               \
    KVX_DRIVER_FUNCTION(kvx7720_cmdInt)                                                            \
    KVX_DRIVER_FUNCTION(kvx7720_cmdReal)                                                           \
    KVX_DRIVER_FUNCTION(kvx7720_cmdString)                                                         \
    KVX_DRIVER_FUNCTION(kvx7720_cmdInt16_Q)                                                        \
    KVX_DRIVER_FUNCTION(kvx7720_cmdInt32_Q)                                                        \
    KVX_DRIVER_FUNCTION(kvx7720_cmdReal32_Q)                                                       \
    KVX_DRIVER_FUNCTION(kvx7720_cmdReal64_Q)                                                       \
    KVX_DRIVER_FUNCTION(kvx7720_cmdString_Q)                                                       \
    KVX_DRIVER_FUNCTION(kvx7720_opc_Q)                                                             \
    KVX_DRIVER_FUNCTION(kvx7720_readStatusByte_Q)                                                  \
    KVX_DRIVER_FUNCTION(kvx7720_self_test)                                                         \
    KVX_DRIVER_FUNCTION(kvx7720_error_query)                                                       \
    KVX_DRIVER_FUNCTION(kvx7720_error_message)                                                     \
    KVX_DRIVER_FUNCTION(kvx7720_revision_query)
    KVX_DRIVER_FUNCTIONS
#undef KVX_DRIVER_FUNCTION

    // KVX_BUILD_DIR as ctest sets it, else the tree this test was built in.
    static std::string BuildDir() {
        const char* dir = std::getenv("KVX_BUILD_DIR");
        // An empty variable counts as unset; otherwise the path would become "/lib/libkvx7720.so".
        return dir != nullptr && *dir != '\0' ? dir : KVX_TEST_BUILD_DIR;
    }

    // The driver of the build tree; the VISA library it loads follows
    // $KVX7720_VISA_LIBRARY, which the caller sets first.
    static const DriverApi& Get() {
        // Loaded on the first call only, so later changes to the environment do not alter the
        // path; if Load() throws, the next call tries again.
        static DriverApi api = Load(BuildDir() + "/lib/libkvx7720.so");
        return api;
    }

    static DriverApi Load(const std::string& path) {
        DriverApi api;
        // RTLD_NOW makes unresolved functions fail here rather than in mid-test.
        api.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (api.handle == nullptr)
            throw std::runtime_error(std::string("cannot load the driver: ") + dlerror());
// #name turns kvx7720_init into the lookup string "kvx7720_init", so the library must export it
// unmangled.
#define KVX_DRIVER_FUNCTION(name)                                                                  \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(api.handle, #name));                      \
    if (api.name == nullptr)                                                                       \
        throw std::runtime_error("the driver lacks " #name);
        KVX_DRIVER_FUNCTIONS
#undef KVX_DRIVER_FUNCTION
        return api;
    }
};

#endif
