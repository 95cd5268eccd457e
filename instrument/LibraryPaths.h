// Where the panel finds its two libraries, and loading them by file name.
//
// The VISA library: $KVX7720_VISA_LIBRARY when set, else the system's
// libvisa.so when the loader finds one, else the bundled liblanvisa.so.
// The driver: $KVX7720_DRIVER_LIBRARY when set, else the bundled
// libkvx7720.so. Bundled libraries lie in the install's libdir, found from the
// directory of the running executable by the relative path that the build was
// configured with (../lib, ../lib/x86_64-linux-gnu...); the build tree has the
// same layout, so this holds there and in any install prefix alike.
#pragma once

#include <string>

inline constexpr const char* kVisaLibraryVariable = "KVX7720_VISA_LIBRARY";
inline constexpr const char* kDriverLibraryVariable = "KVX7720_DRIVER_LIBRARY";
inline constexpr const char* kSystemVisaLibrary = "libvisa.so";
inline constexpr const char* kBundledVisaLibrary = "liblanvisa.so";
inline constexpr const char* kBundledDriverLibrary = "libkvx7720.so";

// "<directory of the running executable>/<relative libdir>/<name>".
std::string BundledLibraryPath(const std::string& name);

// Each loads its library and returns the dlopen handle, or null. `file`
// receives the file tried last, which is the one a message names.
void* OpenVisaLibrary(std::string& file);
void* OpenDriverLibrary(std::string& file);
