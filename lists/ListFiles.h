// The two list file formats shared by the list editors.
//
// A point file (segment voltages or frequency-list points) is one line of
// "%g" numbers (six significant digits) separated by commas; a sequence file
// is one line of "repeat count,segment name" pairs, all separated by commas.
// Neither has a header or a line end. Readers take fields of at most 24
// characters; line ends are ordinary characters of a field.
//
// The readers never touch the settings record: they return what they read
// (at most kListCapacity entries) or an error, and the panel applies a
// successful result. The writers replace a file only once the new contents
// are complete on disk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings/InstrumentSettings.h"

// Outcome of a save: ok, or the reason the file could not be written (the
// old file, if any, is then left as it was).
struct ListFileWriteResult {
    bool ok = false;
    std::string error;
};

struct PointFileContents {
    bool ok = false;               // false: the file could not be read; see error
    std::string error;             // names the file and the reason
    std::vector<double> points;    // at most kListCapacity
    bool moreThanCapacity = false; // the file held more; the first ones were kept

    // Replaces a list with the points read: `length` becomes their number.
    // Writes nothing when the read failed.
    void ApplyTo(std::array<double, kListCapacity>& list, int16_t& length) const;
};

struct SequenceFileContents {
    bool ok = false;
    std::string error;
    std::vector<int16_t> repeats; // at most kListCapacity, one per name
    std::vector<std::string> names;
    bool moreThanCapacity = false;

    void ApplyTo(std::array<int16_t, kListCapacity>& repeatList,
                 std::array<std::string, kListCapacity>& nameList, int16_t& length) const;
};

// Writes points 1..n (point 1 even when n is below 1; never more than the
// span holds).
ListFileWriteResult WritePointFile(const std::string& path, std::span<const double> points, int n);
PointFileContents ReadPointFile(const std::string& path);

// Writes entries 1..n as "count,name" pairs (entry 1 even when n is below 1).
// Refuses names that could not be read back as one field: names with a
// comma or longer than 24 characters.
ListFileWriteResult WriteSequenceFile(const std::string& path, std::span<const int16_t> repeats,
                                      std::span<const std::string> names, int n);
SequenceFileContents ReadSequenceFile(const std::string& path);
