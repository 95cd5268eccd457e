#include "lists/ListFiles.h"

#include <algorithm>
#include <cmath>

#include "controls/Engineering.h"
#include "files/FileAccess.h"
#include "lists/FieldNumber.h"

namespace {

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

ListFileWriteResult ReplaceFile(const std::string& path, const std::string& contents) {
    const FileWriteResult written = ReplaceFileContents(path, contents);
    return {written.ok, written.error};
}

bool ReadListBytes(const std::string& path, std::string& bytes, std::string& error) {
    return ReadRegularFile(path, kListFileBytesRead, OversizeFile::ReadPrefix, bytes, error);
}

constexpr std::size_t kFieldWidth = kListFieldWidth;

// Number of entries a writer puts out: entry 1 always, never more than held.
std::size_t EntriesToWrite(int n, std::size_t held) {
    return std::min(static_cast<std::size_t>(std::max(n, 1)), held);
}

// Splits bytes into fields: a field ends at a comma (consumed), at the end
// of the bytes, or after kFieldWidth characters. A comma right after a full
// field still ends that field, so names of exactly kFieldWidth characters
// read back whole. Line ends are ordinary characters.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : rest(bytes) {}

    // Whether a field read has run into the end of the bytes.
    bool AtEnd() const { return atEnd; }

    std::string Next() {
        if (atEnd)
            return {};
        const std::size_t comma = rest.substr(0, kFieldWidth + 1).find(',');
        std::string field(rest.substr(0, std::min(comma, kFieldWidth)));
        rest.remove_prefix(field.size());
        if (rest.empty())
            atEnd = true;
        else if (rest.front() == ',')
            rest.remove_prefix(1);
        return field;
    }

private:
    std::string_view rest;
    bool atEnd = false;
};

// The field's leading decimal number; a field without one, or whose number
// is too large for a double, reads as 0.
double LeadingNumber(const std::string& field) {
    double value = 0.0;
    std::size_t used = 0;
    if (!Engineering::ReadLeadingNumber(field, &value, &used) || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace

void PointFileContents::ApplyTo(std::array<double, kListCapacity>& list, int16_t& length) const {
    if (!ok)
        return;
    const std::size_t n = std::min(points.size(), list.size());
    std::copy_n(points.begin(), n, list.begin());
    length = static_cast<int16_t>(n);
}

void SequenceFileContents::ApplyTo(std::array<int16_t, kListCapacity>& repeatList,
                                   std::array<std::string, kListCapacity>& nameList,
                                   int16_t& length) const {
    if (!ok)
        return;
    const std::size_t n = std::min({repeats.size(), names.size(), repeatList.size()});
    std::copy_n(repeats.begin(), n, repeatList.begin());
    std::copy_n(names.begin(), n, nameList.begin());
    length = static_cast<int16_t>(n);
}

std::string PointFileText(std::span<const double> points, int n) {
    std::string contents;
    const std::size_t count = EntriesToWrite(n, points.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            contents += ',';
        contents += Engineering::FormatG(points[i]);
    }
    return contents;
}

std::string SequenceFileText(std::span<const int16_t> repeats, std::span<const std::string> names,
                             int n) {
    std::string contents;
    const std::size_t count = EntriesToWrite(n, std::min(repeats.size(), names.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            contents += ',';
        contents += std::to_string(repeats[i]);
        contents += ',';
        contents += names[i];
    }
    return contents;
}

ListFileWriteResult WritePointFile(const std::string& path, std::span<const double> points, int n) {
    return ReplaceFile(path, PointFileText(points, n));
}

ListFileWriteResult WriteSequenceFile(const std::string& path, std::span<const int16_t> repeats,
                                      std::span<const std::string> names, int n) {
    const std::size_t count = EntriesToWrite(n, std::min(repeats.size(), names.size()));
    // A name with a comma, or longer than a field, would read back as more
    // than one field and shift every later entry: refuse to save it.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        if (name.find(',') != std::string::npos || name.size() > kFieldWidth) {
            ListFileWriteResult refused;
            refused.error = "Cannot write " + Quoted(path) + ": segment name \"" + name + "\" " +
                            (name.find(',') != std::string::npos
                                 ? "contains a comma"
                                 : "is longer than " + std::to_string(kFieldWidth) + " characters");
            return refused;
        }
    }
    return ReplaceFile(path, SequenceFileText(repeats, names, n));
}

PointFileContents ParsePointFile(std::string_view bytes) {
    PointFileContents result;
    FieldReader reader(bytes);
    while (!reader.AtEnd()) {
        if (result.points.size() == kListCapacity) {
            result.moreThanCapacity = true;
            break;
        }
        result.points.push_back(LeadingNumber(reader.Next()));
    }
    result.ok = true;
    return result;
}

SequenceFileContents ParseSequenceFile(std::string_view bytes) {
    SequenceFileContents result;
    FieldReader reader(bytes);
    while (!reader.AtEnd()) {
        if (result.repeats.size() == kListCapacity) {
            result.moreThanCapacity = true;
            break;
        }
        result.repeats.push_back(LeadingInteger16(reader.Next()));
        result.names.push_back(reader.Next());
    }
    result.ok = true;
    return result;
}

PointFileContents ReadPointFile(const std::string& path) {
    std::string bytes;
    PointFileContents failed;
    if (!ReadListBytes(path, bytes, failed.error))
        return failed;
    return ParsePointFile(bytes);
}

SequenceFileContents ReadSequenceFile(const std::string& path) {
    std::string bytes;
    SequenceFileContents failed;
    if (!ReadListBytes(path, bytes, failed.error))
        return failed;
    return ParseSequenceFile(bytes);
}
