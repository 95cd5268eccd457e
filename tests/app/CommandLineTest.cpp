#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesAreFoundAnywhereInAnyCase) {
    struct Case {
        const char* line;
        char letter;
        bool expected;
    };
    const Case cases[] = {
        {"", 'n', false},
        {"-N", 'n', true},
        {"/n", 'n', true},
        {"foo-nbar", 'n', true},  // a plain substring search
        {"abc/Nxyz", 'n', true},
        {"-r", 'n', false},
        {"/R", 'r', true},
        {"-a vxi0::24::instr", 'a', true},
        {"n", 'n', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine(c.line).HasSwitch(c.letter), c.expected) << c.line;
}

TEST(CommandLine, ResourceDescriptorFollowsTheFirstASwitch) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"-A vxi0::24::instr", "VXI0::24::INSTR"},
        {"-r  /a   gpib0::9::INSTR -n", "GPIB0::9::INSTR"},
        {"-a x /a y", "Y"},  // the slash form is looked for first
        {"-atcpip0::h::5025::socket", "TCPIP0::H::5025::SOCKET"},
        {"-a", ""},
        {"-n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine(c.line).ResourceDescriptor(), c.expected) << c.line;
}
