// The configuration reader against any texts: the input is split at NUL
// bytes into the resource variable, the file and the port variable. Every
// resource it lists must be a bounded descriptor in full form, listed once
// without regard to case.

#include "visa/LanConfig.h"
#include "visa/ResourceName.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

using namespace lanvisa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    for (std::size_t i = 0, at = 0; i < 3 && at <= input.size(); ++i) {
        std::size_t nul = i < 2 ? input.find('\0', at) : std::string::npos;
        parts[i] = input.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
        at = nul == std::string::npos ? input.size() + 1 : nul + 1;
    }
    std::istringstream file(parts[1]);
    LanConfig c = LanConfig::read(parts[0].c_str(), &file, parts[2].c_str());
    if (c.portmapperPort() == 0)
        std::abort();
    std::set<std::string> seen;
    for (const std::string& r : c.resources()) {
        if (r.size() > LanConfig::kMaxDescriptor)
            std::abort();
        ResourceName name;
        if (ResourceName::parse(r, &name) != VI_SUCCESS || name.canonical() != r)
            std::abort();
        std::string key = r;
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (!seen.insert(key).second)
            std::abort();
    }
    return 0;
}
