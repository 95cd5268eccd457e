#include "lists/ListFiles.h"

void PointFileContents::ApplyTo(std::array<double, kListCapacity>&, int16_t&) const {}
void SequenceFileContents::ApplyTo(std::array<int16_t, kListCapacity>&,
                                   std::array<std::string, kListCapacity>&, int16_t&) const {}
ListFileWriteResult WritePointFile(const std::string&, std::span<const double>, int) { return {}; }
PointFileContents ReadPointFile(const std::string&) { return {}; }
ListFileWriteResult WriteSequenceFile(const std::string&, std::span<const int16_t>,
                                      std::span<const std::string>, int) {
    return {};
}
SequenceFileContents ReadSequenceFile(const std::string&) { return {}; }
