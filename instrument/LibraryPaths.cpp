#include "instrument/LibraryPaths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

void* Open(const std::string& file) {
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    return (dir / KVX_BIN_TO_LIBDIR / name).string();
}

void* OpenVisaLibrary(std::string& file) {
    if (const char* chosen = Variable(kVisaLibraryVariable)) {
        file = chosen;
        return Open(file);
    }
    file = kSystemVisaLibrary;
    if (void* handle = Open(file))
        return handle;
    file = BundledLibraryPath(kBundledVisaLibrary);
    return Open(file);
}

void* OpenDriverLibrary(std::string& file) {
    if (const char* chosen = Variable(kDriverLibraryVariable))
        file = chosen;
    else
        file = BundledLibraryPath(kBundledDriverLibrary);
    return Open(file);
}
