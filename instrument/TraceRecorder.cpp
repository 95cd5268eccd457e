#include "instrument/TraceRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "instrument/TraceCall.h"
#include "instrument/TraceFormat.h"

namespace {

std::chrono::nanoseconds SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Copies a call's value into a slot's, keeping the slot's text room.
void Store(TraceValue& to, const CTraceCall::Value& from) {
    to.kind = from.kind;
    to.integer = from.integer;
    to.real = from.real;
    if (from.text && from.length != CTraceCall::kZeroTerminated)
        to.text.assign(from.text, from.length);
    else if (from.text)
        to.text.assign(from.text);
    else
        to.text.clear();
}

} // namespace

CTraceRecorder::CTraceRecorder(std::size_t capacity_) : capacity(capacity_ > 0 ? capacity_ : 1) {
    clock = SteadyNow;
    wallBase = std::chrono::system_clock::now() -
               std::chrono::duration_cast<std::chrono::system_clock::duration>(SteadyNow());
}

CTraceRecorder::~CTraceRecorder() = default;

void CTraceRecorder::SetClock(Clock newClock, std::chrono::system_clock::time_point wallAtZero) {
    const std::lock_guard lock(mutex);
    clock = std::move(newClock);
    wallBase = wallAtZero;
}

bool CTraceRecorder::OpenFile(const std::string& path, std::string* error) {
    // "e": the descriptor is not handed to programs the panel might start.
    std::FILE* opened = std::fopen(path.c_str(), "ae");
    if (!opened) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    const std::lock_guard lock(mutex);
    file.reset(opened);
    return true;
}

void CTraceRecorder::Commit(const CTraceCall& call, int32_t status) {
    const std::chrono::nanoseconds end = clock();
    const std::lock_guard lock(mutex);
    std::size_t slot;
    if (count < capacity) {
        // Until the ring is full its oldest record is in the first slot.
        slot = count++;
        if (slot == ring.size()) {
            if (ring.empty())
                ring.reserve(capacity);
            ring.emplace_back();
        }
    } else {
        slot = first;
        first = (first + 1) % capacity;
    }
    TraceRecord& r = ring[slot];
    r.sequence = nextSequence++;
    r.stamp = ++changeCount;
    r.operation = call.operation ? call.operation : "";
    r.kind = call.kind;
    if (call.command)
        r.command.assign(call.command);
    else
        r.command.clear();
    Store(r.sent, call.sent);
    Store(r.received, call.received);
    r.status = status;
    r.start =
        wallBase + std::chrono::duration_cast<std::chrono::system_clock::duration>(call.start);
    r.duration = end - call.start;
    r.errors.clear();
    if (status < 0)
        lastFailed = r.sequence;
    changes.store(changeCount, std::memory_order_release);
    if (file) {
        FormatTraceLine(r, line);
        line += '\n';
        std::fputs(line.c_str(), file.get());
        std::fflush(file.get());
    }
}

TraceRecord* CTraceRecorder::Find(uint64_t sequence) {
    if (count == 0)
        return nullptr;
    const uint64_t oldest = ring[first].sequence;
    if (sequence < oldest || sequence >= oldest + count)
        return nullptr;
    return &ring[(first + (sequence - oldest)) % capacity];
}

void CTraceRecorder::AttachInstrumentError(int32_t code, const char* message) {
    const std::lock_guard lock(mutex);
    TraceRecord* r = Find(lastFailed);
    if (!r)
        return;
    r->errors.push_back({code, message ? message : ""});
    r->stamp = ++changeCount;
    // Calls pushed out of the ring leave the list.
    const uint64_t oldest = ring[first].sequence;
    attached.erase(attached.begin(),
                   std::find_if(attached.begin(), attached.end(),
                                [oldest](uint64_t sequence) { return sequence >= oldest; }));
    if (attached.empty() || attached.back() != lastFailed)
        attached.push_back(lastFailed);
    changes.store(changeCount, std::memory_order_release);
}

void CTraceRecorder::Clear() {
    const std::lock_guard lock(mutex);
    first = 0;
    count = 0;
    lastFailed = 0;
    attached.clear();
    ++changeCount;
    changes.store(changeCount, std::memory_order_release);
}

TraceChanges CTraceRecorder::ChangesSince(uint64_t stamp) const {
    TraceChanges result;
    ChangesSince(stamp, result);
    return result;
}

void CTraceRecorder::ChangesSince(uint64_t stamp, TraceChanges& result) const {
    result.records.clear();
    const std::lock_guard lock(mutex);
    result.stamp = changeCount;
    result.oldestSequence = count > 0 ? ring[first].sequence : nextSequence;
    // The records made since are the newest ones; a record made before that
    // changed only when it was given errors.
    std::size_t newFrom = count;
    while (newFrom > 0 && At(newFrom - 1).stamp > stamp)
        --newFrom;
    const uint64_t newSequence = newFrom < count ? At(newFrom).sequence : nextSequence;
    for (const uint64_t sequence : attached) {
        if (sequence < result.oldestSequence || sequence >= newSequence)
            continue;
        const TraceRecord& r = At(static_cast<std::size_t>(sequence - result.oldestSequence));
        if (r.stamp > stamp)
            result.records.push_back(r);
    }
    for (std::size_t i = newFrom; i < count; ++i)
        result.records.push_back(At(i));
}

std::vector<TraceRecord> CTraceRecorder::Snapshot() const {
    return ChangesSince(0).records;
}

std::size_t CTraceRecorder::Size() const {
    const std::lock_guard lock(mutex);
    return count;
}
