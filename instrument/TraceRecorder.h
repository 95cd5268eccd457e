// The I/O trace of the live instrument: a ring of the last driver calls.
// Records are made on the thread that makes the calls (the user-interface
// thread: a call handed to the worker is recorded by its caller, once the
// caller has its outputs back) and read there by the trace window, so the
// ring has no lock. A call takes its row when it begins and fills it when it
// returns; a row becomes visible once every call that began before it has
// returned, so rows stay in the order the calls began. A call costs the copy
// of its texts into a slot that is reused (its strings keep their room), so
// capture allocates nothing once the ring has gone round; nothing is
// formatted until shown, except for the optional trace file, which gets one
// line per call, queued for a thread of its own that writes it (CTraceFile):
// the file's queue is the only thing shared between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instrument/TraceFile.h"
#include "instrument/TraceRecord.h"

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
    // missing; a regular file only). False, with the reason in `error`, when
    // it cannot be opened.
    bool OpenFile(const std::string& path, std::string* error);
    // Waits until the trace file holds every line made so far.
    void DrainFile();
    // Why the trace file could not be written, the first time it could not;
    // once, then empty.
    std::string TakeFileTrouble() { return file ? file->TakeTrouble() : std::string(); }

    // Called by CTraceCall: when the call begins (it is given its sequence
    // and start), and when it has returned.
    void Begin(TraceCallData& call);
    void Commit(const TraceCallData& call, int32_t status);
    // Adds an entry of the instrument's error queue to the last failed call,
    // when that call is still in the ring.
    void AttachInstrumentError(int32_t code, const char* message);
    // Forgets every record (the trace file keeps its lines).
    void Clear();

    // The change count; a reader compares it with the stamp it last saw.
    uint64_t Stamp() const { return changeCount; }
    TraceChanges ChangesSince(uint64_t stamp) const;
    // The same into `changes`, whose record storage is reused.
    void ChangesSince(uint64_t stamp, TraceChanges& changes) const;
    // Every visible record in the ring, oldest first.
    std::vector<TraceRecord> Snapshot() const;
    std::size_t Size() const { return published; }
    std::size_t Capacity() const { return capacity; }

private:
    // The slot of `sequence`, or null when it is not in the ring.
    std::size_t SlotOf(uint64_t sequence) const;
    TraceRecord* Find(uint64_t sequence);
    const TraceRecord& At(std::size_t index) const { return ring[(first + index) % capacity]; }
    // Makes the filled rows that follow the visible ones visible, up to the
    // first call still running.
    void Publish();
    void WriteLine(const TraceRecord& record);

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

    // Room for `capacity` records is taken at the first call, and slots are
    // made as they are first needed, so a program that never calls the
    // driver (the emulation) spends nothing on the ring.
    std::size_t capacity;
    std::vector<TraceRecord> ring;
    // Per slot: the call has begun and not yet returned.
    std::vector<bool> running;
    std::size_t first = 0; // slot of the oldest record
    std::size_t count = 0;
    // The oldest `published` records are visible; the next one is running.
    std::size_t published = 0;
    uint64_t nextSequence = 1;
    uint64_t lastFailed = 0; // 0: none
    // The records given error entries, oldest first: a reader finds the new
    // records at the end of the ring and these wherever they are.
    std::vector<uint64_t> attached;
    uint64_t changeCount = 0;

    Clock clock;
    std::chrono::system_clock::time_point wallBase;

    std::unique_ptr<CTraceFile> file;
    std::string line; // the trace file's line, room kept
    TraceRecord lost; // a record whose row was cleared while it ran
};
