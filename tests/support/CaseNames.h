// Names for the cases of parameterised suites, so that neither a test's name
// nor what GoogleTest prints of its parameter shows the parameter's raw
// bytes (which change from build to build).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

// `text` as a part of a test name: letters and digits, '_' for the rest.
inline std::string TestNameOf(std::string_view text) {
    std::string name;
    for (const char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? std::string("_") : name;
}

// The name generator of a suite whose case type has a `name`.
struct ByCaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestNameOf(info.param.name);
    }
};

// The name generator of a suite whose case type GoogleTest prints (by a
// PrintTo beside it).
struct ByPrintedCase {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestNameOf(::testing::PrintToString(info.param));
    }
};

// Makes GoogleTest print a case of `Type` (which has a `name`) by its name;
// put it in the namespace of `Type`.
#define KVX_PRINT_CASE_BY_NAME(Type)                                                               \
    [[maybe_unused]] inline void PrintTo(const Type& c, std::ostream* os) {                        \
        *os << c.name;                                                                             \
    }
