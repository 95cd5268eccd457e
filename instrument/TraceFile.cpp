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
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                              O_NOFOLLOW,
                          0666);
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
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!writer)
        writer = [](int to, const void* bytes, std::size_t count) {
            return ::write(to, bytes, count);
        };
    return std::unique_ptr<CTraceFile>(
        new CTraceFile(fd, path, std::move(writer), queueLines));
}

CTraceFile::CTraceFile(int fd_, std::string path_, Writer writer_, std::size_t queueLines_)
    : fd(fd_), path(std::move(path_)), writer(std::move(writer_)),
      queueLines(queueLines_ > 0 ? queueLines_ : 1), thread([this] { Loop(); }) {}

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
        if (queue.size() >= queueLines || queuedBytes + line.size() > kQueueBytes) {
            ++leftOut;
            return;
        }
        queue.emplace_back(line);
        queue.back() += '\n';
        queuedBytes += queue.back().size();
    }
    wake.notify_one();
}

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
    std::deque<std::string> batch;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty())
            return;
        batch.swap(queue);
        queuedBytes = 0;
        writing = true;
        const uint64_t leftOutSoFar = leftOut;
        lock.unlock();

        uint64_t failed = 0;
        int failure = 0;
        std::string note;
        for (const std::string& line : batch) {
            // A line cut short by a failed write is ended first, and the
            // lines left out are counted in the file where they are missing.
            note.clear();
            if (cut)
                note += '\n';
            if (leftOutSoFar + failed > noted)
                note += "# " + std::to_string(leftOutSoFar + failed - noted) +
                        " lines left out of the trace\n";
            bool cutNow = false;
            if (!note.empty()) {
                if (!WriteAll(note, cutNow)) {
                    // The note cut short leaves the file ending inside it.
                    cut = cut || cutNow;
                    failure = errno;
                    ++failed;
                    continue;
                }
                cut = false;
                noted = leftOutSoFar + failed;
            }
            if (WriteAll(line, cutNow)) {
                continue;
            }
            cut = cutNow;
            failure = errno;
            ++failed;
        }
        batch.clear();

        lock.lock();
        if (failure != 0 && !told) {
            told = true;
            trouble = "Unable to write the trace file " + path + ": " + std::strerror(failure);
        }
        leftOut += failed;
        writing = false;
        if (queue.empty())
            drained.notify_all();
    }
}
