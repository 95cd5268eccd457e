#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// The switches a line holds, as the letters a, n and r in that order.
std::string Switches(const CommandLine& line) {
    std::string found;
    for (const char letter : {'a', 'n', 'r'})
        if (line.HasSwitch(letter))
            found += letter;
    return found;
}

} // namespace

TEST(CommandLine, SwitchesStartWordsAndTheDescriptorHoldsNone) {
    struct Case {
        const char* line;
        const char* switches;
        const char* descriptor;
    };
    const Case cases[] = {
        {"", "", ""},
        // Either case, either form, any position.
        {"-N", "n", ""},
        {"/n", "n", ""},
        {"/R", "r", ""},
        {"-r  /a   gpib0::9::INSTR -n", "anr", "GPIB0::9::INSTR"},
        {"-A vxi0::24::instr", "a", "VXI0::24::INSTR"},
        {"\t-r\t-n", "nr", ""},
        // Inside a word a dash or a slash starts no switch.
        {"foo-nbar", "", ""},
        {"abc/Nxyz", "", ""},
        {"n", "", ""},
        {"--n", "", ""},
        // The descriptor after the a switch is not searched for switches.
        {"-a TCPIP0::lab-rack-north::INSTR", "a", "TCPIP0::LAB-RACK-NORTH::INSTR"},
        {"-a tcpip0::host-n1/-r::5025::socket -n", "an", "TCPIP0::HOST-N1/-R::5025::SOCKET"},
        {"-atcpip0::h-r::5025::socket", "a", "TCPIP0::H-R::5025::SOCKET"},
        {"-a -r", "a", "-R"},
        // The first slash form gives the descriptor, else the first dash form.
        {"-a x /a y", "a", "Y"},
        {"-a x -a y", "a", "X"},
        {"-a", "a", ""},
        {"-n -a", "an", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line(c.line);
        EXPECT_EQ(Switches(line), c.switches) << c.line;
        EXPECT_EQ(line.ResourceDescriptor(), c.descriptor) << c.line;
    }
}

TEST(CommandLine, HelpAndVersionAreWholeWordsOutsideTheDescriptor) {
    struct Case {
        const char* line;
        bool help, version;
        const char* switches;
    };
    const Case cases[] = {
        {"--help", true, false, ""},
        {"--version", false, true, ""},
        {"-r --version -n --help", true, true, "nr"},
        // The descriptor's word is consumed before it could ask for anything.
        {"-a --help", false, false, "a"},
        // Only the exact words: no other case, no prefix, no part of a word.
        {"--HELP --Version", false, false, ""},
        {"--helpme -version x--help", false, false, ""},
        {"-h", false, false, ""},
    };
    for (const Case& c : cases) {
        const CommandLine line(c.line);
        EXPECT_EQ(line.HelpAsked(), c.help) << c.line;
        EXPECT_EQ(line.VersionAsked(), c.version) << c.line;
        EXPECT_EQ(Switches(line), c.switches) << c.line;
    }
}

TEST(CommandLine, ArgumentsAreJoinedWithBlanks) {
    char program[] = "kvx7720-sfp";
    char a[] = "-a";
    char descriptor[] = "tcpip0::lab-rack-north::instr";
    char n[] = "/N";
    char* argv[] = {program, a, descriptor, n, nullptr};
    const CommandLine line = CommandLine::FromArgs(4, argv);
    EXPECT_EQ(Switches(line), "an");
    EXPECT_EQ(line.ResourceDescriptor(), "TCPIP0::LAB-RACK-NORTH::INSTR");
}
