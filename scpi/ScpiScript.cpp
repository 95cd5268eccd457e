/*
 * Turns script text into numbered commands and tells queries from plain commands. ReadScriptFile
 * gathers the bytes of a file or of standard input through ReadAll, then hands them to
 * SplitScript, which cuts them into trimmed lines. IsQuery looks at one command on its own.
 * Reading and splitting report failure as false with a reason in the caller's string.
 */
#include "scpi/ScpiScript.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scpi {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads everything from `fd` up to `limit` bytes; false when there is more.
bool ReadAll(int fd, std::size_t limit, std::string& text, std::string& error) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            // A signal that interrupts the read is no failure, so the read is tried again.
            if (errno == EINTR)
                continue;
            error = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        // Checked before appending, so the text does not grow past the limit; exactly `limit`
        // bytes still pass.
        if (text.size() + static_cast<std::size_t>(got) > limit) {
            error = "the script is larger than " + std::to_string(limit >> 20) + " MiB";
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

bool IsQuery(std::string_view command) {
    // The last command of the line starts after the last ';' outside quotes.
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        // A doubled quote closes the string and opens it again, so in 'a'';b' the ';' still counts
        // as quoted.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            start = i + 1;
        }
    }
    std::string_view last = Trimmed(command.substr(start));
    std::size_t end = 0;
    // The header runs to the first blank: "SOUR:FREQ? MIN" gives end = 10 with the '?' at index 9.
    // An empty last command leaves end at 0, which keeps last[end - 1] from being read.
    while (end < last.size() && !IsBlank(last[end]))
        ++end;
    return end > 0 && last[end - 1] == '?';
}

bool SplitScript(std::string_view text, std::vector<ScriptLine>& lines, std::string& error) {
    std::vector<ScriptLine> found;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        // Skipped lines count too: a comment, a blank line and then "*RST" give one entry with
        // number 3.
        ++number;
        if (end - pos > kMaxLineBytes) {
            error = "line " + std::to_string(number) + " is longer than " +
                    std::to_string(kMaxLineBytes >> 20) + " MiB";
            lines.clear();
            return false;
        }
        const std::string_view line = Trimmed(text.substr(pos, end - pos));
        if (!line.empty() && line.front() != '#')
            found.push_back({number, std::string(line)});
        // CR LF is one line end; a lone CR or LF is one too.
        pos = end;
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    }
    lines = std::move(found);
    return true;
}

bool ReadScriptFile(const std::string& path, std::vector<ScriptLine>& lines, std::string& error) {
    std::string text;
    if (path == "-") {
        if (!ReadAll(STDIN_FILENO, kMaxScriptBytes, text, error))
            return false;
        return SplitScript(text, lines, error);
    }
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asking the open descriptor rather than the path means that the file checked is the file
    // read.
    bool ok = fstat(fd, &info) == 0;
    if (!ok) {
        error = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        ok = false;
    } else if (static_cast<unsigned long long>(info.st_size) > kMaxScriptBytes) {
        error =
            path + ": the script is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
        ok = false;
    } else {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        text.reserve(static_cast<std::size_t>(info.st_size));
        // The size seen above is a snapshot; a file that grows meanwhile still meets the limit in
        // ReadAll.
        ok = ReadAll(fd, kMaxScriptBytes, text, error);
        if (!ok)
            error = path + ": " + error;
    }
    close(fd);
    return ok && SplitScript(text, lines, error);
}

} // namespace scpi
