#include "lists/ListFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/Engineering.h"
#include "lists/FieldNumber.h"

namespace {

constexpr std::size_t kFieldWidth = kListFieldWidth;

// How many symbolic links a save follows before it gives up, as the kernel
// does for a path.
constexpr int kMostLinksFollowed = 40;

constexpr const char* kNotRegular = "Not a regular file";

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string Reason(int error) {
    return std::strerror(error);
}

// The reason a file of this type is refused.
std::string NotRegularReason(mode_t mode) {
    return S_ISDIR(mode) ? Reason(EISDIR) : kNotRegular;
}

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int Get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    // Closes now, giving close's error (0 when it succeeded).
    int Close() {
        const int result = ::close(fd) == 0 ? 0 : errno;
        fd = -1;
        return result;
    }

private:
    int fd = -1;
};

bool ClearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// --- Writing --------------------------------------------------------------

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

// The file that saving to `path` writes: `path` itself, or, where it is a
// symbolic link, the file at the end of its links, which need not exist yet.
// Gives 0 or the error that stops the resolution.
int ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (followed == kMostLinksFollowed)
            return ELOOP;
        char text[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), text, sizeof text);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) == sizeof text)
            return ENAMETOOLONG;
        const std::string link(text, static_cast<std::size_t>(length));
        target = link.front() == '/' ? link : Folder(target) + "/" + link;
    }
}

// Random letters and digits for a temporary name; `attempt` counts the
// names already tried for this file.
std::string RandomSuffix(unsigned attempt) {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy to be had: the clock mixed with the attempt still gives
        // distinct names; O_EXCL keeps a clash harmless, and the next
        // attempt differs.
        unsigned long long mix = static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                 (static_cast<unsigned long long>(attempt) << 40) ^
                                 static_cast<unsigned long long>(::getpid());
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes)
        suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
    return suffix;
}

// Creates a new, empty temporary file beside `target`, with a name nobody
// can foresee, as mkstemp does, but with the usual creation mode (0666 less
// the umask). The name is short and of a fixed form, not derived from the
// target's, so that it fits the file-name limit whatever the target is
// called. Gives 0 and the open file, or the error.
int CreateTemporary(const std::string& target, std::string& temporary, Descriptor& fd) {
    const std::string folder = Folder(target) + "/.kvx";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + RandomSuffix(attempt) + ".tmp";
        const int opened =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (opened >= 0) {
            fd = Descriptor(opened);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Overwrites an open file with `contents`: the new bytes first, then the
// file cut to their length, so that a shorter list never needs new room.
int OverwriteInPlace(Descriptor& fd, const std::string& contents) {
    if (!ClearNonBlocking(fd.Get()))
        return errno;
    if (!WriteAll(fd.Get(), contents))
        return errno;
    if (::ftruncate(fd.Get(), static_cast<off_t>(contents.size())) != 0)
        return errno;
    if (::fsync(fd.Get()) != 0)
        return errno;
    return fd.Close();
}

// Writes `contents` to a new temporary file, with the old file's mode when
// there is one, flushes it and renames it over `target`. A failure removes
// the temporary file and leaves the old one as it was.
int ReplaceByRename(Descriptor& fd, const std::string& temporary, const std::string& target,
                    const struct stat* old, const std::string& contents) {
    int error = 0;
    if (old != nullptr && ::fchmod(fd.Get(), old->st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && !WriteAll(fd.Get(), contents))
        error = errno;
    if (error == 0 && ::fsync(fd.Get()) != 0)
        error = errno;
    const int closeError = fd.Close();
    if (error == 0)
        error = closeError;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

// Replaces the file at `path` with `contents`.
ListFileWriteResult ReplaceFile(const std::string& path, const std::string& contents) {
    ListFileWriteResult result;
    const auto fail = [&](const std::string& reason) {
        result.ok = false;
        result.error = "Cannot write " + Quoted(path) + ": " + reason;
        return result;
    };

    std::string target;
    if (const int error = ResolveLinks(path, target); error != 0)
        return fail(Reason(error));

    // Only a regular file is replaced, and only one the caller may write:
    // opening it for writing asks the system exactly that. The open does not
    // block even if a FIFO has taken the file's place meanwhile, and the
    // type is checked again on what was opened.
    struct stat old {};
    Descriptor existing;
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return fail(NotRegularReason(old.st_mode));
        existing = Descriptor(
            ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
        if (!existing)
            return fail(Reason(errno));
        if (::fstat(existing.Get(), &old) != 0)
            return fail(Reason(errno));
        if (!S_ISREG(old.st_mode))
            return fail(NotRegularReason(old.st_mode));
    } else if (errno != ENOENT) {
        return fail(Reason(errno));
    }

    std::string temporary;
    Descriptor fd;
    const int createError = CreateTemporary(target, temporary, fd);
    if (createError == 0) {
        if (const int error =
                ReplaceByRename(fd, temporary, target, existing ? &old : nullptr, contents);
            error != 0)
            return fail(Reason(error));
    } else if (existing && (createError == EACCES || createError == EPERM)) {
        // The folder takes no new file, but the file itself may be written.
        if (const int error = OverwriteInPlace(existing, contents); error != 0)
            return fail(Reason(error));
    } else {
        return fail(Reason(createError));
    }
    result.ok = true;
    return result;
}

// Number of entries a writer puts out: entry 1 always, never more than held.
std::size_t EntriesToWrite(int n, std::size_t held) {
    return std::min(static_cast<std::size_t>(std::max(n, 1)), held);
}

// --- Reading --------------------------------------------------------------

// Reads the first kListFileBytesRead bytes of a regular file into `bytes`,
// or says why it cannot. Anything else (a FIFO, a device, a folder) is
// refused before it is opened, and once more on what was opened, which
// never blocks: the open is non-blocking, the reads are not.
bool ReadListBytes(const std::string& path, std::string& bytes, std::string& error) {
    const auto fail = [&](const char* what, const std::string& reason) {
        error = std::string(what) + " " + Quoted(path) + ": " + reason;
        return false;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail("Cannot open", Reason(errno));
    if (!S_ISREG(st.st_mode))
        return fail("Cannot open", NotRegularReason(st.st_mode));
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return fail("Cannot open", Reason(errno));
    if (::fstat(fd.Get(), &st) != 0)
        return fail("Cannot open", Reason(errno));
    if (!S_ISREG(st.st_mode))
        return fail("Cannot open", NotRegularReason(st.st_mode));
    if (!ClearNonBlocking(fd.Get()))
        return fail("Cannot read", Reason(errno));

    bytes.assign(kListFileBytesRead, '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd.Get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return fail("Cannot read", Reason(errno));
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return true;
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
