#include "lists/ListFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/Engineering.h"

namespace {

// Longest field a reader takes in one go.
constexpr std::size_t kFieldWidth = 24;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string Reason(int error) {
    return std::strerror(error);
}

// --- Writing --------------------------------------------------------------

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Replaces the file at `path` with `contents`. The new contents go to a
// temporary file in the same folder, which is flushed to disk, closed and
// only then renamed over the old file, so a failed save never leaves a
// truncated file behind.
ListFileWriteResult ReplaceFile(const std::string& path, const std::string& contents) {
    ListFileWriteResult result;
    const auto fail = [&](const std::string& what, int error) {
        result.ok = false;
        result.error = "Cannot " + what + " " + Quoted(path) + ": " + Reason(error);
        return result;
    };

    // Save through a symbolic link into the file it names.
    std::string target = path;
    struct stat old {};
    bool exists = false;
    if (::lstat(path.c_str(), &old) == 0) {
        if (S_ISLNK(old.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) != nullptr)
                target = resolved;
        }
        if (::stat(target.c_str(), &old) == 0) {
            if (S_ISDIR(old.st_mode))
                return fail("write", EISDIR);
            exists = true;
        }
    }

    const std::string folder = Folder(target);
    const std::string stem = folder + "/." + BaseName(target) + ".tmp-" +
                             std::to_string(static_cast<long>(::getpid())) + "-";
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail("write", errno);
    }
    if (fd < 0)
        return fail("write", EEXIST);

    int error = 0;
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && !WriteAll(fd, contents))
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return fail("write", error);
    }
    result.ok = true;
    return result;
}

// Number of entries a writer puts out: entry 1 always, never more than held.
std::size_t EntriesToWrite(int n, std::size_t held) {
    return std::min(static_cast<std::size_t>(std::max(n, 1)), held);
}

// --- Reading --------------------------------------------------------------

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Splits a file into fields: a field ends at a comma (consumed), at the end
// of the file, or after kFieldWidth characters. A comma right after a full
// field still ends that field, so names of exactly kFieldWidth characters
// read back whole. Line ends are ordinary characters.
class FieldReader {
public:
    explicit FieldReader(std::FILE* file) : f(file) {}

    // Whether a field read has run into the end of the file.
    bool AtEnd() const { return atEnd; }

    std::string Next() {
        std::string field;
        if (atEnd)
            return field;
        while (field.size() < kFieldWidth) {
            const int c = std::getc(f);
            if (c == EOF) {
                atEnd = true;
                return field;
            }
            if (c == ',')
                return field;
            field += static_cast<char>(c);
        }
        const int c = std::getc(f);
        if (c == EOF)
            atEnd = true;
        else if (c != ',')
            std::ungetc(c, f);
        return field;
    }

private:
    std::FILE* f;
    bool atEnd = false;
};

// Opens a list file for reading, or says why it cannot be read.
File OpenForReading(const std::string& path, std::string& error) {
    File file(std::fopen(path.c_str(), "r"));
    if (!file)
        error = "Cannot open " + Quoted(path) + ": " + Reason(errno);
    return file;
}

// The read error of a stream, if it had one.
bool ReadFailed(std::FILE* f, const std::string& path, std::string& error) {
    if (!std::ferror(f))
        return false;
    const int code = errno != 0 ? errno : EIO;
    error = "Cannot read " + Quoted(path) + ": " + Reason(code);
    return true;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

double LeadingNumber(const std::string& field) {
    double value = 0.0;
    std::size_t used = 0;
    return Engineering::ReadLeadingNumber(field, &value, &used) ? value : 0.0;
}

// The field's leading decimal integer (leading white space skipped, optional
// sign), held to the 16-bit range; no digits give 0.
int16_t LeadingInteger(const std::string& field) {
    std::size_t i = 0;
    while (i < field.size() && IsWhite(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = std::min(value * 10 + (field[i] - '0'), 100000L);
    if (negative)
        value = -value;
    return static_cast<int16_t>(
        std::clamp(value, static_cast<long>(INT16_MIN), static_cast<long>(INT16_MAX)));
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

ListFileWriteResult WritePointFile(const std::string& path, std::span<const double> points, int n) {
    std::string contents;
    const std::size_t count = EntriesToWrite(n, points.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            contents += ',';
        contents += Engineering::FormatG(points[i]);
    }
    return ReplaceFile(path, contents);
}

ListFileWriteResult WriteSequenceFile(const std::string& path, std::span<const int16_t> repeats,
                                      std::span<const std::string> names, int n) {
    std::string contents;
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
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            contents += ',';
        contents += std::to_string(repeats[i]);
        contents += ',';
        contents += names[i];
    }
    return ReplaceFile(path, contents);
}

PointFileContents ReadPointFile(const std::string& path) {
    PointFileContents result;
    const File file = OpenForReading(path, result.error);
    if (!file)
        return result;
    FieldReader reader(file.get());
    while (!reader.AtEnd()) {
        if (result.points.size() == kListCapacity) {
            result.moreThanCapacity = true;
            break;
        }
        result.points.push_back(LeadingNumber(reader.Next()));
    }
    if (ReadFailed(file.get(), path, result.error)) {
        result.points.clear();
        result.moreThanCapacity = false;
        return result;
    }
    result.ok = true;
    return result;
}

SequenceFileContents ReadSequenceFile(const std::string& path) {
    SequenceFileContents result;
    const File file = OpenForReading(path, result.error);
    if (!file)
        return result;
    FieldReader reader(file.get());
    while (!reader.AtEnd()) {
        if (result.repeats.size() == kListCapacity) {
            result.moreThanCapacity = true;
            break;
        }
        result.repeats.push_back(LeadingInteger(reader.Next()));
        result.names.push_back(reader.Next());
    }
    if (ReadFailed(file.get(), path, result.error)) {
        result.repeats.clear();
        result.names.clear();
        result.moreThanCapacity = false;
        return result;
    }
    result.ok = true;
    return result;
}
