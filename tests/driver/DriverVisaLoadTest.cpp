// Which VISA library the driver loads, and what it reports when that library
// is missing or incomplete: a status and a text naming the file, never a crash.
#include "DriverApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(DriverVisaLoadTest, MissingLibraryOrFunctionIsAStatusWithItsReason) {
    const DriverApi& d = DriverApi::Get();
    struct Case {
        const char* library;
        ViStatus status;
        const char* reason; // in the error message
    } cases[] = {
        {"/nonexistent/libvisa-kvx.so", KVX7720_ERROR_VISA_LIBRARY, "/nonexistent/libvisa-kvx.so"},
        {FAKEVISA_NOREAD_PATH, KVX7720_ERROR_VISA_FUNCTION, "has no function viRead"},
        // A failed attempt is not remembered: the next call loads again.
        {FAKEVISA_PATH, VI_SUCCESS, "Success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        setenv("KVX7720_VISA_LIBRARY", c.library, 1);
        ViSession vi = 99;
        EXPECT_EQ(d.kvx7720_init(const_cast<char*>("TCPIP0::127.0.0.1::5025::SOCKET"), 0, 0, &vi),
                  c.status);
        char message[256] = "";
        EXPECT_EQ(d.kvx7720_error_message(VI_NULL, c.status, message), VI_SUCCESS);
        EXPECT_NE(std::string(message).find(c.reason), std::string::npos) << message;
        if (c.status == VI_SUCCESS)
            EXPECT_EQ(d.kvx7720_close(vi), VI_SUCCESS);
        else
            EXPECT_EQ(vi, ViSession(VI_NULL));
    }
}

} // namespace
