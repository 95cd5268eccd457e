#include "app/CommandLine.h"

namespace {

// ASCII case mapping: switches and descriptors are ASCII, and other bytes
// stay as typed whatever locale the program runs in.
char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Lowered(std::string s) {
    for (char& c : s)
        c = ToLower(c);
    return s;
}

} // namespace

CommandLine::CommandLine(const std::string& text) : lowered(Lowered(text)) {}

CommandLine CommandLine::FromArgs(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    return CommandLine(text);
}

bool CommandLine::HasSwitch(char letter) const {
    const char l = ToLower(letter);
    const std::string slash{'/', l};
    const std::string dash{'-', l};
    return lowered.find(slash) != std::string::npos || lowered.find(dash) != std::string::npos;
}

std::string CommandLine::ResourceDescriptor() const {
    std::size_t pos = lowered.find("/a");
    if (pos == std::string::npos)
        pos = lowered.find("-a");
    if (pos == std::string::npos)
        return {};
    pos += 2;
    while (pos < lowered.size() && lowered[pos] == ' ')
        ++pos;
    const std::size_t end = lowered.find(' ', pos);
    std::string descriptor = lowered.substr(pos, end == std::string::npos ? end : end - pos);
    for (char& c : descriptor)
        c = ToUpper(c);
    return descriptor;
}
