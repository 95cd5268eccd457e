// Without $KVX7720_VISA_LIBRARY the driver prefers the system's libvisa.so,
// found by the loader, to the liblanvisa.so bundled next to it. The test runs
// itself again with a scripted libvisa.so on LD_LIBRARY_PATH, which the
// loader reads only at start.
#include "DriverApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(DriverVisaSearchTest, SystemLibraryComesBeforeTheBundledOne) {
    if (std::getenv("KVX_VISA_SEARCH_CHILD") == nullptr) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("LD_LIBRARY_PATH", SYSTEM_VISA_DIR, 1);
            setenv("KVX_VISA_SEARCH_CHILD", "1", 1);
            execl("/proc/self/exe", "driver_visasearch_tests",
                  "--gtest_filter=DriverVisaSearchTest.SystemLibraryComesBeforeTheBundledOne",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the run with libvisa.so failed";
        return;
    }

    unsetenv("KVX7720_VISA_LIBRARY");
    const DriverApi& d = DriverApi::Get();
    ViSession vi = VI_NULL;
    // The fake opens any resource; the bundled library would not reach this
    // address.
    ASSERT_EQ(d.kvx7720_init(const_cast<char*>("TCPIP0::192.0.2.1::5025::SOCKET"), 0, 0, &vi),
              VI_SUCCESS);
    void* system = dlopen("libvisa.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(system, nullptr) << "the driver did not load libvisa.so";
    auto calls = reinterpret_cast<int (*)(const char*)>(dlsym(system, "fake_Calls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls("viOpen"), 1);
    EXPECT_EQ(d.kvx7720_close(vi), VI_SUCCESS);
}

} // namespace
