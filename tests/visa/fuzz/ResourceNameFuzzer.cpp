// The resource-name parser against any text: whatever it accepts, its full
// form must parse back to the same resource.

#include "visa/ResourceName.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using lanvisa::ResourceName;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ResourceName r;
    if (ResourceName::parse(text, &r) != VI_SUCCESS)
        return 0;
    const std::string full = r.canonical();
    ResourceName again;
    if (ResourceName::parse(full, &again) != VI_SUCCESS)
        std::abort();
    if (again.kind != r.kind || again.board != r.board || again.host != r.host ||
        again.device != r.device || again.port != r.port || again.canonical() != full)
        std::abort();
    return 0;
}
