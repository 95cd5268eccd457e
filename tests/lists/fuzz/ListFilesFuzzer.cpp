// libFuzzer target for the list-file readers: the input is a file's bytes,
// read as a point file and as a sequence file. A result never holds more
// than a list, a point that is not finite, or a field longer than a reader
// takes; and what was read saves and loads back as the same list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lists/ListFiles.h"

namespace {

void CheckPoints(std::string_view bytes) {
    const PointFileContents read = ParsePointFile(bytes);
    if (!read.ok || read.points.empty() || read.points.size() > kListCapacity ||
        (read.moreThanCapacity && read.points.size() != kListCapacity))
        std::abort();
    for (const double p : read.points)
        if (!std::isfinite(p))
            std::abort();

    const int n = static_cast<int>(read.points.size());
    const std::string saved = PointFileText(read.points, n);
    const PointFileContents again = ParsePointFile(saved);
    if (!again.ok || again.moreThanCapacity || again.points.size() != read.points.size())
        std::abort();
    for (std::size_t i = 0; i < read.points.size(); ++i) {
        const double p = read.points[i];
        if (!(std::fabs(again.points[i] - p) <= 5.0001e-6 * std::fabs(p) + 1e-320))
            std::abort();
    }
    // Saved once, a list saves the same text again (subnormal numbers have
    // too few bits for six digits, so they may move in the last one).
    bool subnormal = false;
    for (const double p : read.points)
        subnormal = subnormal || std::fpclassify(p) == FP_SUBNORMAL;
    if (!subnormal && PointFileText(again.points, n) != saved)
        std::abort();
}

void CheckSequence(std::string_view bytes) {
    const SequenceFileContents read = ParseSequenceFile(bytes);
    if (!read.ok || read.repeats.empty() || read.repeats.size() != read.names.size() ||
        read.repeats.size() > kListCapacity ||
        (read.moreThanCapacity && read.repeats.size() != kListCapacity))
        std::abort();
    for (const std::string& name : read.names)
        if (name.size() > kListFieldWidth || name.find(',') != std::string::npos)
            std::abort();

    const SequenceFileContents again = ParseSequenceFile(
        SequenceFileText(read.repeats, read.names, static_cast<int>(read.repeats.size())));
    if (!again.ok || again.moreThanCapacity || again.repeats != read.repeats ||
        again.names != read.names)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file readers see at most this much of a file.
    const std::string_view bytes(reinterpret_cast<const char*>(data),
                                 size < kListFileBytesRead ? size : kListFileBytesRead);
    CheckPoints(bytes);
    CheckSequence(bytes);
    return 0;
}
