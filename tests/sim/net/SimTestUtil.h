// Small helpers shared by the simulator's network tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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

// The resident memory of a process in kB (VmRSS), -1 when unknown.
inline long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

constexpr const char* kIdentityPrefix = "ZORVANTIX,Q7720,";

} // namespace simtest
