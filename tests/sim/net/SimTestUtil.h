// Small helpers shared by the simulator's network tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace simtest {

// A fresh file name under the test's temporary directory.
inline std::string TempPath(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "kvxsim-" + info->test_suite_name() + "-" + info->name() + "-" +
           std::to_string(::getpid()) + "-" + stem;
}

// The number an SCPI response starts with ("+1.00000000E+003", "-113,...").
inline std::optional<double> LeadingNumber(const std::optional<std::string>& response) {
    if (!response || response->empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(response->c_str(), &end);
    if (end == response->c_str())
        return std::nullopt;
    return value;
}

constexpr const char* kIdentityPrefix = "ZORVANTIX,Q7720,";

} // namespace simtest
