/*
 * Finds and loads the VISA and driver libraries. An environment variable decides first; without it
 * the VISA library is looked for in the system and then in the bundle, while the driver comes
 * straight from the bundle. Each attempt sets `file` before loading, so the caller can name the
 * last one tried.
 */
#include "instrument/LibraryPaths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

const char* const kBundledVisaLibrary = KVX_BUNDLED_VISA_LIBRARY;
const char* const kBundledDriverLibrary = KVX_BUNDLED_DRIVER_LIBRARY;

namespace {

void* Open(const std::string& file, std::string* reason) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (reason) {
        // dlerror is read only after a failure, so an old error is not reported for a library that
        // loaded.
        const char* why = handle ? nullptr : dlerror();
        *reason = why ? why : "";
    }
    return handle;
}

// The value of an environment variable that is set and not empty.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

std::string BundledLibraryPath(const std::string& name) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path dir = error ? std::filesystem::path(".") : exe.parent_path();
    // From /usr/bin with ../lib, the name x.so gives /usr/bin/../lib/x.so.
    return (dir / KVX_BIN_TO_LIBDIR / name).string();
}

void* OpenVisaLibrary(std::string& file, std::string* reason) {
    if (const char* chosen = Variable(kVisaLibraryVariable)) {
        file = chosen;
        // A chosen library that fails to load has no fallback.
        return Open(file, reason);
    }
    file = kSystemVisaLibrary;
    if (void* handle = Open(file, reason))
        return handle;
    file = BundledLibraryPath(kBundledVisaLibrary);
    return Open(file, reason);
}

void* OpenDriverLibrary(std::string& file, std::string* reason) {
    if (const char* chosen = Variable(kDriverLibraryVariable))
        file = chosen;
    else
        file = BundledLibraryPath(kBundledDriverLibrary);
    return Open(file, reason);
}
