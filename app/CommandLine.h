// The program's command line: the switches "/a <descriptor>", "/n" and "/r"
// (or "-a", "-n", "-r"), in either case and in any order. A switch counts
// only where it starts a word (at the start of the line or after a blank),
// and the descriptor that follows "/a" is never searched for switches: a
// host name such as "lab-rack-north" holds none. The words "--help" and
// "--version", written exactly so, ask for the usage text or the version.
#pragma once

#include <string>
#include <string_view>

class CommandLine {
public:
    CommandLine() = default;
    // `text` is everything after the program name, as one line.
    explicit CommandLine(std::string_view text);
    // Joins argv[1..] with blanks.
    static CommandLine FromArgs(int argc, char** argv);

    bool HasSwitch(char letter) const;
    // The descriptor after the first "/a", or after the first "-a" when there
    // is no "/a": upper case, empty when absent.
    std::string ResourceDescriptor() const;
    bool HelpAsked() const { return help; }
    bool VersionAsked() const { return version; }

    // What --help prints.
    static const char* Usage();

private:
    std::string switches; // the letters of the switches found, lower case
    std::string slashDescriptor, dashDescriptor;
    bool slashA = false, dashA = false;
    bool help = false, version = false;
};
