// Where the panel finds its two libraries, and loading them by file name.
//
// The VISA library: $KVX7720_VISA_LIBRARY when set, else the system's
// libvisa.so when the loader finds one, else the bundled liblanvisa.so, which
// lies in the private folder kvx7720/ of the libdir.
// The driver: $KVX7720_DRIVER_LIBRARY when set, else the bundled driver by its
// SONAME (libkvx7720.so.1: the unversioned name is the development link).
// Bundled libraries lie in the install's libdir, found from the directory of
// the running executable by the relative path that the build was configured
// with (../lib, ../lib/x86_64-linux-gnu...); the build tree has the same
// layout, so this holds there and in any install prefix alike.
#pragma once

#include <string>

inline constexpr const char* kVisaLibraryVariable = "KVX7720_VISA_LIBRARY";
inline constexpr const char* kDriverLibraryVariable = "KVX7720_DRIVER_LIBRARY";
inline constexpr const char* kSystemVisaLibrary = "libvisa.so";
// Relative to the libdir: "kvx7720/liblanvisa.so" and "libkvx7720.so.1".
extern const char* const kBundledVisaLibrary;
extern const char* const kBundledDriverLibrary;

// "<directory of the running executable>/<relative libdir>/<name>".
std::string BundledLibraryPath(const std::string& name);

// Each loads its library and returns the dlopen handle, or null. `file`
// receives the file tried last, which is the one a message names, and
// `reason` (when given) the loader's account of why that file did not load.
void* OpenVisaLibrary(std::string& file, std::string* reason = nullptr);
void* OpenDriverLibrary(std::string& file, std::string* reason = nullptr);
