/*
 * Builds the list of LAN descriptors and the portmapper port from two environment variables and
 * one configuration file. Both sources go through read(), which splits text into descriptors and
 * hands each to addResource() to be parsed, put in full form and listed once. load() reads the
 * environment afresh, then merges in the file's part, which fileConfig() keeps in a process-wide
 * cache and parses again only when the file's identity has changed. The cache and any reference
 * into it may be used only while its mutex is held. Bad entries are skipped without a report.
 */
#include "LanConfig.h"

#include "AsciiText.h"
#include "ResourceName.h"

#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>

namespace lanvisa {

namespace {

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && ascii::isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ascii::isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only. Gives the keys by which descriptors are compared and the name of a
// file setting.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii::toLower(c);
    return out;
}

// Accepts 1 to 65535 in digits alone, with white space around them. The limit of five characters
// keeps v at 99999 or less, so the sum cannot overflow; "00111" gives 111, while "0", "70000" and
// "80x" give nullopt.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty() || t.size() > 5)
        return std::nullopt;
    unsigned long v = 0;
    for (char c : t) {
        if (!ascii::isDigit(c))
            return std::nullopt;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v == 0 || v > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

template <typename F> void forEachToken(std::string_view text, F f) {
    std::size_t start = 0;
    // Runs one past the last character so that a token ending with the text is handed on too; the
    // size test comes first, so text[i] is never read there. Separators in a row give no empty
    // token: in "a; b" the ";" ends "a", the space only moves start, and the end yields "b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';' || ascii::isSpace(text[i])) {
            if (i > start)
                f(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

} // namespace

// A relative XDG_CONFIG_HOME is passed over in favour of HOME. With neither usable the path is
// empty, which fileConfig() takes as having no file.
std::string LanConfig::configFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return {};
        base = std::string(home) + "/.config";
    }
    return base + "/kvx7720/lanvisa.conf";
}

void LanConfig::addResource(std::string_view text) {
    if (text.size() > kMaxDescriptor)
        return; // longer than any find list can hand out
    ResourceName name;
    if (ResourceName::parse(text, &name) != VI_SUCCESS)
        return; // not a LAN descriptor this library can open
    std::string full = name.canonical();
    // Checked again because the full form can be longer than the text given: "TCPIP::h" becomes
    // "TCPIP0::h::inst0::INSTR".
    if (full.size() > kMaxDescriptor)
        return;
    // The key ignores case, so of two spellings the first is listed and the later one dropped.
    if (keys_.insert(lower(full)).second)
        resources_.push_back(std::move(full));
}

// Hands each line of in to onLine, without its line feed; lines longer than
// kMaxLine are dropped without being kept whole in memory.
template <typename F> void LanConfig::readLines(std::istream& in, F onLine) {
    std::string line;
    bool overlong = false;
    char block[16384];
    for (;;) {
        in.read(block, sizeof block);
        std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            char c = block[i];
            if (c == '\n') {
                // The view is of line's own buffer, which the next line overwrites, so onLine must
                // not keep it.
                if (!overlong)
                    onLine(std::string_view(line));
                line.clear();
                overlong = false;
            } else if (line.size() < kMaxLine) {
                line += c;
            } else {
                // A line of exactly kMaxLine characters is still kept; one more marks it, and the
                // rest is skipped up to the line feed.
                overlong = true;
            }
        }
        // A short block means the end of the input or a failed read. A file that fills its last
        // block exactly takes one more read, which gives 0.
        if (n < static_cast<std::streamsize>(sizeof block))
            break;
    }
    // The last line may lack a line feed.
    if (!overlong && !line.empty())
        onLine(std::string_view(line));
}

LanConfig LanConfig::read(const char* resources, std::istream* file, const char* port) {
    LanConfig c;
    if (resources != nullptr)
        forEachToken(resources, [&](std::string_view t) { c.addResource(t); });

    std::optional<std::uint16_t> filePort;
    if (file != nullptr) {
        c.readLines(*file, [&](std::string_view line) {
            if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            line = trim(line);
            if (line.empty())
                return;
            // A line with "=" is a setting and is never taken for descriptors; unknown names are
            // ignored. If the port is set more than once the last valid value holds.
            if (std::size_t eq = line.find('='); eq != std::string_view::npos) {
                if (lower(trim(line.substr(0, eq))) == "portmapper-port")
                    if (auto p = parsePort(line.substr(eq + 1)))
                        filePort = p;
                return;
            }
            forEachToken(line, [&](std::string_view t) { c.addResource(t); });
        });
    }

    // A malformed port in the variable counts as absent, so the file's port or the default still
    // applies.
    std::optional<std::uint16_t> envPort = port != nullptr ? parsePort(port) : std::nullopt;
    if (envPort)
        c.portmapperPort_ = *envPort;
    else if (filePort)
        c.portmapperPort_ = *filePort;
    c.portConfigured_ = envPort || filePort;
    return c;
}

namespace {

// The configuration file as last read, and what identifies that version.
struct FileCache {
    std::mutex mutex;
    std::string path;
    // Whether a file could be opened at path on the last look; the fields below it mean something
    // only then.
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    LanConfig config; // the file's part alone
};

FileCache& fileCache() {
    // Built on first use, which the language makes safe between threads, and shared by load() and
    // loadPortmapperPort().
    static FileCache cache;
    return cache;
}

// The file's text when it is a regular file within the size bound; nullopt
// otherwise (a FIFO, a device, too large).
std::optional<std::string> readRegularFile(int fd, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > LanConfig::kMaxFileSize)
        return std::nullopt;
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // Reads at most the size fstat() gave, going on after short reads and interrupted calls. The
    // descriptor stays the caller's to close.
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // shorter than it was: what is there counts
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

// The file's part of the configuration, read when it has changed since the
// last look. Called under the cache's lock.
const LanConfig& fileConfig(FileCache& cache) {
    const std::string path = LanConfig::configFilePath();
    // O_NONBLOCK lets the open of a FIFO without a writer return at once. The checks then use
    // fstat() on this descriptor, not the path, so they concern the very file that was opened.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        // Emptied only when there was a file before or the path is another one; otherwise the
        // cached configuration is already the empty one.
        if (cache.present || cache.path != path) {
            cache.present = false;
            cache.path = path;
            cache.config = LanConfig::read(nullptr, nullptr, nullptr);
        }
        return cache.config;
    }
    // The path is compared as well because the environment can change between calls; the inode
    // tells a file replaced by renaming.
    if (cache.present && cache.path == path && cache.device == st.st_dev &&
        cache.inode == st.st_ino && cache.size == st.st_size &&
        cache.modified.tv_sec == st.st_mtim.tv_sec &&
        cache.modified.tv_nsec == st.st_mtim.tv_nsec) {
        ::close(fd);
        return cache.config;
    }
    std::optional<std::string> text = readRegularFile(fd, st);
    ::close(fd);
    // These values were taken before the file was read, so a change during the reading that moves
    // its size or time shows up as a difference on the next look.
    cache.path = path;
    cache.present = true;
    cache.device = st.st_dev;
    cache.inode = st.st_ino;
    cache.size = st.st_size;
    cache.modified = st.st_mtim;
    if (text) {
        std::istringstream in(*text);
        cache.config = LanConfig::read(nullptr, &in, nullptr);
    } else {
        // A file that is refused is remembered as an empty configuration, so it is not examined
        // again until it changes.
        cache.config = LanConfig::read(nullptr, nullptr, nullptr);
    }
    return cache.config;
}

} // namespace

LanConfig LanConfig::load() {
    LanConfig c =
        read(std::getenv("KVX7720_LAN_RESOURCES"), nullptr, std::getenv("KVX7720_PORTMAPPER_PORT"));
    FileCache& cache = fileCache();
    std::lock_guard lock(cache.mutex);
    // A reference into the cache, good only while the lock is held; what is needed is copied into
    // c.
    const LanConfig& file = fileConfig(cache);
    for (const std::string& r : file.resources_)
        if (c.keys_.insert(lower(r)).second)
            c.resources_.push_back(r);
    // The file's port counts only when the variable gave no valid one.
    if (!c.portConfigured_ && file.portConfigured_) {
        c.portmapperPort_ = file.portmapperPort_;
        c.portConfigured_ = true;
    }
    return c;
}

// A valid variable settles the port without the file being opened or the lock taken.
std::uint16_t LanConfig::loadPortmapperPort() {
    const char* port = std::getenv("KVX7720_PORTMAPPER_PORT");
    if (port != nullptr)
        if (auto p = parsePort(port))
            return *p;
    FileCache& cache = fileCache();
    std::lock_guard lock(cache.mutex);
    const LanConfig& file = fileConfig(cache);
    return file.portConfigured_ ? file.portmapperPort_ : kDefaultPortmapperPort;
}

} // namespace lanvisa
