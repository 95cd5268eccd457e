// The real liblanvisa.so, loaded with dlopen from the build tree the way the
// panel and the driver load a VISA library.
#pragma once

#include "visa/visa.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

struct VisaLibrary {
    void* handle = nullptr;
    decltype(&::viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&::viFindRsrc) findRsrc = nullptr;
    decltype(&::viFindNext) findNext = nullptr;
    decltype(&::viOpen) open = nullptr;
    decltype(&::viClose) close = nullptr;
    decltype(&::viRead) read = nullptr;
    decltype(&::viWrite) write = nullptr;
    decltype(&::viGetAttribute) getAttribute = nullptr;
    decltype(&::viSetAttribute) setAttribute = nullptr;
    decltype(&::viFlush) flush = nullptr;
    decltype(&::viClear) clear = nullptr;
    decltype(&::viReadSTB) readSTB = nullptr;
    decltype(&::viStatusDesc) statusDesc = nullptr;

    // Loads the library once per process; fails the test when it cannot.
    static VisaLibrary& get() {
        static VisaLibrary lib = load();
        return lib;
    }

    // Writes text; returns the status.
    ViStatus puts(ViSession vi, const std::string& text) const {
        ViUInt32 n = 0;
        return write(vi, reinterpret_cast<ViConstBuf>(text.data()),
                     static_cast<ViUInt32>(text.size()), &n);
    }

    // Reads up to count bytes into *text; returns the status.
    ViStatus gets(ViSession vi, std::string* text, ViUInt32 count = 4096) const {
        std::string buf(count, '\0');
        ViUInt32 n = 0;
        ViStatus st = read(vi, reinterpret_cast<ViPBuf>(buf.data()), count, &n);
        buf.resize(n);
        *text = buf;
        return st;
    }

    // KVX_BUILD_DIR when set, else the build tree this test runs from
    // (its executables live in <build>/bin).
    static std::string buildDir() {
        const char* dir = std::getenv("KVX_BUILD_DIR");
        if (dir != nullptr && dir[0] != '\0')
            return dir;
        char exe[4096] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string p(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
        for (int up = 0; up < 2 && p.find('/') != std::string::npos; ++up)
            p.erase(p.rfind('/'));
        return p;
    }

private:
    template <typename T> static void bind(void* h, T* fn, const char* name) {
        *fn = reinterpret_cast<T>(dlsym(h, name));
    }

    static VisaLibrary load() {
        VisaLibrary lib;
        std::string path = buildDir() + "/lib/liblanvisa.so";
        lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib.handle == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
            return lib;
        }
        bind(lib.handle, &lib.openDefaultRM, "viOpenDefaultRM");
        bind(lib.handle, &lib.findRsrc, "viFindRsrc");
        bind(lib.handle, &lib.findNext, "viFindNext");
        bind(lib.handle, &lib.open, "viOpen");
        bind(lib.handle, &lib.close, "viClose");
        bind(lib.handle, &lib.read, "viRead");
        bind(lib.handle, &lib.write, "viWrite");
        bind(lib.handle, &lib.getAttribute, "viGetAttribute");
        bind(lib.handle, &lib.setAttribute, "viSetAttribute");
        bind(lib.handle, &lib.flush, "viFlush");
        bind(lib.handle, &lib.clear, "viClear");
        bind(lib.handle, &lib.readSTB, "viReadSTB");
        bind(lib.handle, &lib.statusDesc, "viStatusDesc");
        return lib;
    }
};

// Opens a resource manager for one test and closes it (and so every session
// it opened) at the end.
class VisaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(visa.openDefaultRM, nullptr) << "liblanvisa.so not loaded";
        ASSERT_EQ(visa.openDefaultRM(&rm), VI_SUCCESS);
    }
    void TearDown() override {
        if (rm != VI_NULL)
            visa.close(rm);
    }

    ViSession openOk(const std::string& resource) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(visa.open(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS) << resource;
        return vi;
    }

    const VisaLibrary& visa = VisaLibrary::get();
    ViSession rm = VI_NULL;
};
