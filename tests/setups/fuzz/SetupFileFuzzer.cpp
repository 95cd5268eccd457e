// libFuzzer target for the setup reader: the input is a file's bytes. A text
// the reader takes holds no number that is not finite and no name a setup
// may not hold, and what it read writes and reads back as the same setup; a
// text it refuses leaves nothing read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setups/SetupFile.h"

namespace {

void CheckFinite(const std::vector<double>& points) {
    for (const double p : points)
        if (!std::isfinite(p))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SetupReadResult read = ParseSetup(bytes);
    if (!read.ok) {
        if (read.error.rfind("line ", 0) != 0 || !(read.setup == InstrumentSetup{}))
            std::abort();
        return 0;
    }
    const InstrumentSetup& s = read.setup;
    for (const SetupSegment& segment : s.segments) {
        if (!IsSetupName(segment.name) || segment.points.empty())
            std::abort();
        CheckFinite(segment.points);
    }
    for (const SetupSequence& sequence : s.sequences)
        for (const SetupSequenceEntry& entry : sequence.entries)
            if (!IsSetupName(entry.segment) || entry.dwellCount < 0)
                std::abort();
    if (s.frequencyList)
        CheckFinite(*s.frequencyList);
    for (const std::optional<double>* value :
         {&s.amplitude, &s.voltageOffset, &s.frequency, &s.sweepStart, &s.sweepStop, &s.sweepTime,
          &s.fskFrequency1, &s.fskFrequency2, &s.pmDeviation, &s.referenceFrequency})
        if (*value && !std::isfinite(**value))
            std::abort();

    std::string text;
    std::string error;
    if (!SetupText(s, text, error))
        std::abort();
    const SetupReadResult again = ParseSetup(text);
    if (!again.ok || !(again.setup == s) || !again.unknownKeys.empty())
        std::abort();
    return 0;
}
