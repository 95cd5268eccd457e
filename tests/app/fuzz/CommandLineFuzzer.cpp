// libFuzzer target for the command line. Whatever the line, a descriptor is
// one upper-case word of it that only an a switch gives, and each switch
// found starts a word. And a descriptor after "-a" never gives a switch of
// its own: "-a " followed by any word opens that word and does nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/CommandLine.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a switch of this letter starts a word somewhere in the line.
bool StartsAWord(const std::string& line, char letter) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if ((i == 0 || IsBlank(line[i - 1])) && (line[i] == '-' || line[i] == '/') &&
            Lower(line[i + 1]) == letter)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const CommandLine parsed(line);
    const std::string descriptor = parsed.ResourceDescriptor();
    for (const char c : descriptor)
        if (IsBlank(c) || (c >= 'a' && c <= 'z'))
            std::abort();
    if (!descriptor.empty() &&
        (!parsed.HasSwitch('a') || Upper(line).find(descriptor) == std::string::npos))
        std::abort();
    for (const char letter : {'a', 'n', 'r'})
        if (parsed.HasSwitch(letter) && !StartsAWord(line, letter))
            std::abort();

    std::string word;
    for (const char c : line)
        if (!IsBlank(c))
            word += c;
    if (word.empty())
        return 0;
    const CommandLine opened("-a " + word);
    if (opened.ResourceDescriptor() != Upper(word) || opened.HasSwitch('n') ||
        opened.HasSwitch('r'))
        std::abort();
    return 0;
}
