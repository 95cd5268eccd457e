// The I/O trace of the live instrument: a ring of the last driver calls,
// filled wherever the calls run and read by the trace window on the
// user-interface thread. A call costs one lock and the copy of its texts into
// a slot that is reused (its strings keep their room), so capture allocates
// nothing once the ring has gone round; nothing is formatted until shown,
// except for the optional trace file, which gets one line per call, flushed at
// once so that it can be read while the program runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instrument/TraceRecord.h"

class CTraceCall;

// What changed in the ring since a reader last looked.
struct TraceChanges {
    // The recorder's change count: pass it to the next ChangesSince.
    uint64_t stamp = 0;
    // Records below this sequence are gone (pushed out or cleared).
    uint64_t oldestSequence = 0;
    // Records made or given error entries since, oldest first.
    std::vector<TraceRecord> records;
};

class CTraceRecorder {
public:
    static constexpr std::size_t kCapacity = 10000;
    // A steady clock in nanoseconds.
    using Clock = std::function<std::chrono::nanoseconds()>;

    explicit CTraceRecorder(std::size_t capacity = kCapacity);
    ~CTraceRecorder();
    CTraceRecorder(const CTraceRecorder&) = delete;
    CTraceRecorder& operator=(const CTraceRecorder&) = delete;

    // Replaces the clock; `wallAtZero` is the wall time at the clock's zero.
    void SetClock(Clock clock, std::chrono::system_clock::time_point wallAtZero);
    std::chrono::nanoseconds Now() const { return clock(); }

    // Appends one line per record to `path` from now on (created when
    // missing). False, with the reason in `error`, when it cannot be opened.
    bool OpenFile(const std::string& path, std::string* error);

    // Called by CTraceCall::Finish.
    void Commit(const CTraceCall& call, int32_t status);
    // Adds an entry of the instrument's error queue to the last failed call,
    // when that call is still in the ring.
    void AttachInstrumentError(int32_t code, const char* message);
    // Forgets every record (the trace file keeps its lines).
    void Clear();

    // The change count; a reader compares it with the stamp it last saw.
    uint64_t Stamp() const { return changes.load(std::memory_order_acquire); }
    TraceChanges ChangesSince(uint64_t stamp) const;
    // The same into `changes`, whose record storage is reused.
    void ChangesSince(uint64_t stamp, TraceChanges& changes) const;
    // Every record in the ring, oldest first.
    std::vector<TraceRecord> Snapshot() const;
    std::size_t Size() const;
    std::size_t Capacity() const { return capacity; }

private:
    TraceRecord* Find(uint64_t sequence);
    const TraceRecord& At(std::size_t index) const { return ring[(first + index) % capacity]; }

    mutable std::mutex mutex;
    // Room for `capacity` records is taken at the first call, and slots are
    // made as they are first needed, so a program that never calls the
    // driver (the emulation) spends nothing on the ring.
    std::size_t capacity;
    std::vector<TraceRecord> ring;
    std::size_t first = 0; // slot of the oldest record
    std::size_t count = 0;
    uint64_t nextSequence = 1;
    uint64_t lastFailed = 0; // 0: none
    // The records given error entries, oldest first: a reader finds the new
    // records at the end of the ring and these wherever they are.
    std::vector<uint64_t> attached;
    uint64_t changeCount = 0;
    std::atomic<uint64_t> changes{0};

    Clock clock;
    std::chrono::system_clock::time_point wallBase;

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file;
    std::string line; // the trace file's line, room kept
};
