// The program's command line: the switches "/a <descriptor>", "/n" and "/r"
// (or "-a", "-n", "-r"), recognised case-insensitively anywhere in the text.
#pragma once

#include <string>

class CommandLine {
public:
    CommandLine() = default;
    // `text` is everything after the program name, as one line.
    explicit CommandLine(const std::string& text);
    // Joins argv[1..] with blanks.
    static CommandLine FromArgs(int argc, char** argv);

    bool HasSwitch(char letter) const;
    // The descriptor after "/a" (or "-a"), upper case; empty when absent.
    std::string ResourceDescriptor() const;

private:
    std::string lowered;
};
