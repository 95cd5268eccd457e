/*
 * Appends lines of text to a regular file from a thread of its own, so that a caller of Add does
 * not wait for the disk. Add puts a line in a bounded queue; Loop takes the whole queue as one
 * batch and writes it with the mutex released. Lines refused by a full queue or lost to a failed
 * write are counted, and a note in the file marks the gap ahead of the next line that gets
 * through.
 */
#include "instrument/TraceFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<CTraceFile> CTraceFile::Open(const std::string& path, std::string* error,
                                             Writer writer, std::size_t queueLines) {
    const auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    // Without O_NONBLOCK, opening a FIFO that has no reader would hang here.
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking open for writing.
        if (errno == ENXIO)
            return fail("not a regular file");
        if (errno == ELOOP)
            return fail("a symbolic link");
        return fail(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = errno;
        ::close(fd);
        return fail(S_ISREG(st.st_mode) ? std::strerror(why) : "not a regular file");
    }
    // The flag was needed for the open only; the writer thread may block.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!writer)
        writer = [](int to, const void* bytes, std::size_t count) {
            return ::write(to, bytes, count);
        };
    return std::unique_ptr<CTraceFile>(new CTraceFile(fd, path, std::move(writer), queueLines));
}

// A queue length of 0 becomes 1, since Add would otherwise refuse every line.
CTraceFile::CTraceFile(int fd_, std::string path_, Writer writer_, std::size_t queueLines_)
    : fd(fd_), path(std::move(path_)), writer(std::move(writer_)),
      queueLines(queueLines_ > 0 ? queueLines_ : 1), thread([this] { Loop(); }) {}

// Loop returns only once the queue is empty, so lines still queued are taken up before the join
// ends and the descriptor closes.
CTraceFile::~CTraceFile() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
    ::close(fd);
}

void CTraceFile::Add(std::string_view line) {
    {
        const std::lock_guard lock(mutex);
        // The batch being written no longer counts against either limit. After three refusals, the
        // next accepted line carries droppedBefore 3.
        if (queue.size() >= queueLines || queuedBytes + line.size() > kQueueBytes) {
            ++leftOut;
            ++dropped;
            return;
        }
        Line& queued = queue.emplace_back();
        queued.text.reserve(line.size() + 1);
        queued.text.append(line);
        queued.text += '\n';
        queued.droppedBefore = std::exchange(dropped, 0);
        queuedBytes += queued.text.size();
    }
    wake.notify_one();
}

// An empty queue is not enough, because Loop may still be writing the batch it took.
void CTraceFile::Drain() {
    std::unique_lock lock(mutex);
    drained.wait(lock, [this] { return queue.empty() && !writing; });
}

uint64_t CTraceFile::LeftOut() const {
    const std::lock_guard lock(mutex);
    return leftOut;
}

std::string CTraceFile::TakeTrouble() {
    const std::lock_guard lock(mutex);
    return std::exchange(trouble, std::string());
}

bool CTraceFile::WriteAll(std::string_view bytes, bool& cutShort) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = writer(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
            if (wrote == 0)
                errno = ENOSPC;
            cutShort = done > 0;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    cutShort = false;
    return true;
}

void CTraceFile::Loop() {
    std::deque<Line> batch;
    std::string note;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        // Awake with nothing queued means that stopping is set.
        if (queue.empty())
            return;
        batch.swap(queue);
        queuedBytes = 0;
        writing = true;
        lock.unlock();

        uint64_t failed = 0;
        int failure = 0;
        for (const Line& line : batch) {
            unnoted += line.droppedBefore;
            // A line cut short by a failed write is ended first, and the
            // lines left out are counted where they are missing.
            note.clear();
            if (cut)
                note += '\n';
            if (unnoted > 0)
                note += "# " + std::to_string(unnoted) + " lines left out of the trace\n";
            bool cutNow = false;
            if (!note.empty()) {
                // When the note fails, its line is skipped too and the count is carried on: 3
                // dropped lines and this one make the next note say 4.
                if (!WriteAll(note, cutNow)) {
                    cut = cut || cutNow;
                    failure = errno;
                    ++failed;
                    ++unnoted;
                    continue;
                }
                cut = false;
                unnoted = 0;
            }
            if (!WriteAll(line.text, cutNow)) {
                cut = cutNow;
                failure = errno;
                ++failed;
                ++unnoted;
            }
        }
        batch.clear();

        lock.lock();
        leftOut += failed;
        // Only the first failure becomes trouble, so a disk that stays full is told once.
        if (failure != 0 && !told) {
            told = true;
            trouble = "Unable to write the trace file " + path + ": " + std::strerror(failure);
        }
        writing = false;
        if (queue.empty())
            drained.notify_all();
    }
}
