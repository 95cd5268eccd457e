#include "files/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

FileWriteResult ReplaceFileContents(const std::string& path, const std::string& contents) {
    FileWriteResult result;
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

bool ReadRegularFile(const std::string& path, std::size_t limit, OversizeFile oversize,
                     std::string& bytes, std::string& error) {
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
    if (oversize == OversizeFile::Refuse && static_cast<std::uintmax_t>(st.st_size) > limit)
        return fail("Cannot open", "Larger than " + std::to_string(limit) + " bytes");
    if (!ClearNonBlocking(fd.Get()))
        return fail("Cannot read", Reason(errno));

    // One byte more than the limit tells a file that grew since fstat.
    const std::size_t room = oversize == OversizeFile::Refuse
                                 ? std::min(static_cast<std::size_t>(st.st_size), limit) + 1
                                 : limit;
    bytes.assign(room, '\0');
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
    if (used > limit) {
        bytes.clear();
        return fail("Cannot open", "Larger than " + std::to_string(limit) + " bytes");
    }
    return true;
}
