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
// successful result. They read regular files only, and never hold a list
// with a number that is not finite. The writers write regular files only, and
// replace a file only once the new contents are complete on disk, except
// where they must overwrite it in place (see below).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/InstrumentSettings.h"

// Outcome of a save: ok, or the reason the file could not be written (the
// old file, if any, is then left as it was, unless a save in place failed
// half-way).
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

// Saving: a symbolic link is followed to the file it names (also when that
// file does not exist yet). A target that is not a regular file, or that
// the caller may not write, is refused. The new contents go to a temporary
// file in the target's folder that is then renamed over the target; where
// the folder does not allow a new file but the target itself is writable,
// the target is overwritten in place.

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

// The readers' rules applied to a file's bytes; the file readers read at most
// kListFileBytesRead bytes of a file, which is all that these can use.
PointFileContents ParsePointFile(std::string_view bytes);
SequenceFileContents ParseSequenceFile(std::string_view bytes);

// The contents the writers save (the sequence writer first refuses names
// that would not read back as one field).
std::string PointFileText(std::span<const double> points, int n);
std::string SequenceFileText(std::span<const int16_t> repeats, std::span<const std::string> names,
                             int n);

// Longest field a reader takes in one go.
inline constexpr std::size_t kListFieldWidth = 24;
// A field uses at most kListFieldWidth characters and its comma, and a full
// sequence is 2 * kListCapacity fields; one byte more tells whether the file
// held more than a full list.
inline constexpr std::size_t kListFileBytesRead = 2 * kListCapacity * (kListFieldWidth + 1) + 1;
