// ASCII case mapping. Switches, resource names and catalog names are ASCII;
// bytes outside a-z and A-Z stay as they are, and no locale's case rules (a
// Turkish dotted i) change a name whatever locale the program runs in.
#pragma once

#include <string>

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string text) {
    for (char& c : text)
        c = AsciiUpper(c);
    return text;
}
