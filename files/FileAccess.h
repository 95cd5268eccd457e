// Plain file access shared by the program's own file formats (the list files
// and the setup files): a whole-file replace that never leaves a half-written
// file behind, and a bounded read of a regular file that never blocks on a
// FIFO or a device.
#pragma once

#include <cstddef>
#include <string>

// Outcome of a replace: ok, or the reason, as "Cannot write "path": reason".
struct FileWriteResult {
    bool ok = false;
    std::string error;
};

// Replaces the file at `path` with `contents`. A symbolic link is followed
// to the file it names (also when that file does not exist yet). A target
// that is not a regular file, or that the caller may not write, is refused.
// The new contents go to a temporary file in the target's folder that is
// then renamed over the target, keeping the old file's mode; where the folder
// does not allow a new file but the target itself is writable, the target is
// overwritten in place. A failure leaves the old file as it was, except a
// save in place that failed half-way.
FileWriteResult ReplaceFileContents(const std::string& path, const std::string& contents);

// What a read does with a file larger than its limit.
enum class OversizeFile {
    ReadPrefix, // read the first `limit` bytes
    Refuse,     // refuse the file unread
};

// Reads a regular file into `bytes`, at most `limit` bytes of it, or says why
// it cannot ("Cannot open "path": reason" or "Cannot read ..."). Anything
// other than a regular file (a FIFO, a device, a folder) is refused before it
// is opened, and once more on what was opened, which never blocks: the open is
// non-blocking, the reads are not.
bool ReadRegularFile(const std::string& path, std::size_t limit, OversizeFile oversize,
                     std::string& bytes, std::string& error);
