// The I/O trace's file: one line per call, appended to a regular file by a
// thread of its own, so that a slow or failing disk never holds up the
// caller. Lines wait in a bounded queue; when it is full a line is dropped
// and counted, never waited for, and the file says how many were left out
// once it can be written again. A failed write is told once; the line it cut
// short is ended before the next one, so lines never join.
//
// Threads: Add, TakeTrouble and the destructor run on the caller's thread,
// the writes on the file's own; the queue, the counts and the trouble text
// are what the two share, under the one lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <sys/types.h>

class CTraceFile {
public:
    // The queue's bound, in lines and in bytes.
    static constexpr std::size_t kQueueLines = 4096;
    static constexpr std::size_t kQueueBytes = 8u << 20;
    // Writes `count` bytes of `bytes` to `fd`, as ::write does; a seam for
    // tests that need a disk that blocks.
    using Writer = std::function<ssize_t(int fd, const void* bytes, std::size_t count)>;

    // Opens `path` for appending (created when missing). Only a regular file
    // is taken: the open does not block on a FIFO, does not follow a
    // symbolic link in the last component, and what was opened is checked
    // again. Null, with the reason in `error`, when it cannot be opened.
    static std::unique_ptr<CTraceFile> Open(const std::string& path, std::string* error,
                                            Writer writer = {},
                                            std::size_t queueLines = kQueueLines);
    // Writes what is queued, then ends the thread and closes the file.
    ~CTraceFile();
    CTraceFile(const CTraceFile&) = delete;
    CTraceFile& operator=(const CTraceFile&) = delete;

    // Queues `line` (without its line end).
    void Add(std::string_view line);
    // Waits until every line queued so far has been written or left out.
    void Drain();
    // Lines left out so far: dropped from a full queue or not written.
    uint64_t LeftOut() const;
    // What went wrong the first time a write failed, once; then empty.
    std::string TakeTrouble();

private:
    CTraceFile(int fd, std::string path, Writer writer, std::size_t queueLines);
    void Loop();
    // Writes `bytes` whole; false (errno set) when the file takes no more.
    bool WriteAll(std::string_view bytes, bool& cut);

    const int fd;
    const std::string path;
    const Writer writer;
    const std::size_t queueLines;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    struct Line {
        std::string text; // with its line end
        // Lines dropped from the full queue just before this one.
        uint64_t droppedBefore = 0;
    };
    std::deque<Line> queue;
    std::size_t queuedBytes = 0;
    bool writing = false;
    bool stopping = false;
    uint64_t leftOut = 0;
    uint64_t dropped = 0; // since the last line queued
    std::string trouble;

    // The file's thread only.
    uint64_t unnoted = 0; // lines left out that the file does not yet say
    bool cut = false;     // the last write ended inside a line
    bool told = false;    // the trouble has been told
    std::thread thread;
};
