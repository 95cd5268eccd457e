// The resource-pattern matcher against any expression and descriptor (split
// at the first NUL byte): compiling and matching must end quickly, without
// regard to case, and an expression in parentheses must mean the same.

#include "visa/ResourcePattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using lanvisa::ResourcePattern;

namespace {

std::string swapCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view expr = input.substr(0, nul);
    std::string_view descriptor = nul == std::string_view::npos ? "" : input.substr(nul + 1);
    ResourcePattern p;
    if (p.compile(expr) != VI_SUCCESS)
        return 0;
    const bool m = p.matches(descriptor);
    if (p.matches(swapCase(descriptor)) != m)
        std::abort();
    ResourcePattern grouped;
    if (grouped.compile("(" + std::string(expr) + ")") != VI_SUCCESS ||
        grouped.matches(descriptor) != m)
        std::abort();
    return 0;
}
