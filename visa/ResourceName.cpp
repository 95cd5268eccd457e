/*
 * Turns descriptor text into its parts and back into one full spelling. parse() splits the text at
 * "::", settles the interface from the first field and the kind from the last, then checks what
 * lies between. canonical() writes out the defaults parse() filled in, so different spellings of
 * one resource can be compared as text.
 */
#include "ResourceName.h"

#include "AsciiText.h"

#include <vector>

namespace lanvisa {

namespace {

using ascii::equalsNoCase;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

bool allDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!ascii::isDigit(c))
            return false;
    return true;
}

// A number of at most 9 digits, so that it fits any field it goes into.
bool parseNumber(std::string_view s, unsigned long* value) {
    // Nine digits stay below 2^32, so the sum cannot overflow even where unsigned long has 32
    // bits.
    if (!allDigits(s) || s.size() > 9)
        return false;
    unsigned long v = 0;
    for (char c : s)
        v = v * 10 + static_cast<unsigned long>(c - '0');
    *value = v;
    return true;
}

bool validHost(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!(ascii::isAlnum(c) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

bool validDevice(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!(ascii::isAlnum(c) || c == '_' || c == ',' || c == '.' || c == '-'))
            return false;
    return true;
}

// Gives at least one field, so parse() may use f[0] and f.back() unasked. Empty fields are kept:
// "TCPIP::h::" yields "TCPIP", "h" and "", and the empty device is then refused.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = text.find("::", start);
        if (sep == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, sep - start));
        start = sep + 2;
    }
}

} // namespace

ViStatus ResourceName::parse(std::string_view text, ResourceName* out) {
    std::vector<std::string_view> f = splitFields(text);
    std::string_view intf = f[0];
    if (!startsWithNoCase(intf, "TCPIP")) {
        // Another interface counts as a descriptor only with a second field: "GPIB0::5" is not
        // found, while "GPIB" alone is invalid.
        for (std::string_view other : {"GPIB", "VXI", "ASRL", "USB", "PXI"})
            if (startsWithNoCase(intf, other) && f.size() >= 2)
                return VI_ERROR_RSRC_NFOUND;
        return VI_ERROR_INV_RSRC_NAME;
    }
    // Filled in apart from *out, which is written only on success.
    ResourceName r;
    // The text after the five letters of "TCPIP"; when empty the board is 0.
    std::string_view boardText = intf.substr(5);
    unsigned long board = 0;
    if (!boardText.empty() && !parseNumber(boardText, &board))
        return VI_ERROR_INV_RSRC_NAME;
    r.board = static_cast<unsigned>(board);

    // The last field decides, so "TCPIP::h::SOCKET" is an error and not a device called SOCKET.
    if (f.size() >= 2 && equalsNoCase(f.back(), "SOCKET")) {
        unsigned long port = 0;
        if (f.size() != 4 || !validHost(f[1]) || !parseNumber(f[2], &port) || port == 0 ||
            port > 65535)
            return VI_ERROR_INV_RSRC_NAME;
        r.kind = Kind::Socket;
        r.host = std::string(f[1]);
        r.port = static_cast<std::uint16_t>(port);
        *out = r;
        return VI_SUCCESS;
    }
    // The suffix is optional. Without it two fields mean the default device and three name one;
    // "TCPIP::INSTR" is left with one field and fails.
    if (f.size() >= 2 && equalsNoCase(f.back(), "INSTR"))
        f.pop_back();
    if (f.size() < 2 || f.size() > 3 || !validHost(f[1]))
        return VI_ERROR_INV_RSRC_NAME;
    r.kind = Kind::Instr;
    r.host = std::string(f[1]);
    if (f.size() == 3) {
        if (!validDevice(f[2]))
            return VI_ERROR_INV_RSRC_NAME;
        r.device = std::string(f[2]);
    }
    *out = r;
    return VI_SUCCESS;
}

// "tcpip::h" and "TCPIP0::h::inst0::INSTR" both give the latter. The case of host and device is
// kept.
std::string ResourceName::canonical() const {
    std::string s = "TCPIP" + std::to_string(board) + "::" + host + "::";
    if (kind == Kind::Socket)
        return s + std::to_string(port) + "::SOCKET";
    return s + device + "::INSTR";
}

} // namespace lanvisa
