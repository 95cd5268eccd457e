/*
 * Keeps recent driver calls in a ring and hands readers copies of what changed. Begin reserves a
 * row, Commit fills it, and Publish makes finished rows visible in order and passes them to the
 * trace file. Rows hold consecutive sequence numbers, so a row is found by arithmetic from the
 * oldest. The change count stamps each row as it becomes visible or gains an error entry, and
 * ChangesSince compares those stamps with the reader's own.
 */
#include "instrument/TraceRecorder.h"

#include <algorithm>

#include "instrument/TraceFormat.h"

namespace {

std::chrono::nanoseconds SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Copies a call's value into a slot's, keeping the slot's text room.
void Store(TraceValue& to, const TraceCallValue& from) {
    to.kind = from.kind;
    to.integer = from.integer;
    to.real = from.real;
    to.text.assign(from.text.data(), from.text.size());
}

} // namespace

// At least one slot is needed, because slot positions are taken modulo the capacity.
CTraceRecorder::CTraceRecorder(std::size_t capacity_) : capacity(capacity_ > 0 ? capacity_ : 1) {
    clock = SteadyNow;
    // This is the wall time at the steady clock's zero. Start times are derived from it, so a
    // later adjustment of the system clock cannot put records out of order.
    wallBase = std::chrono::system_clock::now() -
               std::chrono::duration_cast<std::chrono::system_clock::duration>(SteadyNow());
}

CTraceRecorder::~CTraceRecorder() = default;

void CTraceRecorder::SetClock(Clock newClock, std::chrono::system_clock::time_point wallAtZero) {
    clock = std::move(newClock);
    wallBase = wallAtZero;
}

// When opening fails, a trace file already in use stays in use.
bool CTraceRecorder::OpenFile(const std::string& path, std::string* error) {
    std::unique_ptr<CTraceFile> opened = CTraceFile::Open(path, error);
    if (!opened)
        return false;
    file = std::move(opened);
    return true;
}

void CTraceRecorder::DrainFile() {
    if (file)
        file->Drain();
}

void CTraceRecorder::Begin(TraceCallData& call) {
    call.start = clock();
    call.sequence = nextSequence++;
    std::size_t slot;
    if (count < capacity) {
        // Until the ring is full its oldest record is in the first slot.
        slot = count++;
        // After Clear the slots still exist, so they are reused here and the ring grows only past
        // its largest earlier size.
        if (slot == ring.size()) {
            if (ring.empty()) {
                ring.reserve(capacity);
                running.reserve(capacity);
            }
            ring.emplace_back();
            running.push_back(false);
        }
    } else {
        // The oldest record goes; when it was still running, its call
        // finds no row and only the trace file gets its line.
        slot = first;
        first = (first + 1) % capacity;
        // Visible rows are counted from the oldest, so losing a visible one lowers the count. At
        // zero, the row pushed out was itself still running.
        if (published > 0)
            --published;
    }
    ring[slot].sequence = call.sequence;
    running[slot] = true;
    // The row just dropped may have been holding back finished ones. With capacity 3, call 1
    // running and 2 and 3 finished, call 4 pushes out 1 and makes 2 and 3 visible. The new row
    // must already be marked running, so that publishing stops there.
    if (published == 0 && count > 1)
        Publish();
}

std::size_t CTraceRecorder::SlotOf(uint64_t sequence) const {
    if (count == 0)
        return kNoSlot;
    const uint64_t oldest = ring[first].sequence;
    if (sequence < oldest || sequence >= oldest + count)
        return kNoSlot;
    // With capacity 10 and oldest sequence 41 in slot 7, sequence 45 is in slot (7 + 4) % 10 = 1.
    return (first + (sequence - oldest)) % capacity;
}

TraceRecord* CTraceRecorder::Find(uint64_t sequence) {
    const std::size_t slot = SlotOf(sequence);
    return slot == kNoSlot ? nullptr : &ring[slot];
}

void CTraceRecorder::Commit(const TraceCallData& call, int32_t status) {
    const std::chrono::nanoseconds end = clock();
    const std::size_t slot = SlotOf(call.sequence);
    TraceRecord& r = slot != kNoSlot && running[slot] ? ring[slot] : lost;
    r.sequence = call.sequence;
    r.operation = call.operation ? call.operation : "";
    r.kind = call.kind;
    r.command.assign(call.command.data(), call.command.size());
    Store(r.sent, call.sent);
    Store(r.received, call.received);
    r.status = status;
    r.start =
        wallBase + std::chrono::duration_cast<std::chrono::system_clock::duration>(call.start);
    r.duration = end - call.start;
    r.errors.clear();
    // This is set even for a call that lost its row, so its error entries are dropped rather than
    // attached to an earlier failure.
    if (status < 0)
        lastFailed = r.sequence;
    if (&r == &lost) {
        WriteLine(r);
        return;
    }
    running[slot] = false;
    Publish();
}

// If call 6 returns inside call 5, it waits; when 5 returns, both appear, 5 first. The trace file
// gets its lines at this point, so error entries attached later are not in them.
void CTraceRecorder::Publish() {
    while (published < count) {
        const std::size_t slot = (first + published) % capacity;
        if (running[slot])
            break;
        TraceRecord& r = ring[slot];
        r.stamp = ++changeCount;
        ++published;
        WriteLine(r);
    }
}

void CTraceRecorder::WriteLine(const TraceRecord& record) {
    if (!file)
        return;
    FormatTraceLine(record, line);
    file->Add(line);
}

void CTraceRecorder::AttachInstrumentError(int32_t code, const char* message) {
    const std::size_t slot = SlotOf(lastFailed);
    if (slot == kNoSlot)
        return;
    TraceRecord& r = ring[slot];
    r.errors.push_back({code, message ? message : ""});
    r.stamp = ++changeCount;
    // Calls pushed out of the ring leave the list.
    const uint64_t oldest = ring[first].sequence;
    attached.erase(attached.begin(),
                   std::find_if(attached.begin(), attached.end(),
                                [oldest](uint64_t sequence) { return sequence >= oldest; }));
    if (attached.empty() || attached.back() != lastFailed)
        attached.push_back(lastFailed);
}

// The sequence numbers run on, so a call still running cannot be mistaken for a row made after the
// clearing.
void CTraceRecorder::Clear() {
    first = 0;
    count = 0;
    published = 0;
    lastFailed = 0;
    attached.clear();
    ++changeCount;
}

TraceChanges CTraceRecorder::ChangesSince(uint64_t stamp) const {
    TraceChanges result;
    ChangesSince(stamp, result);
    return result;
}

void CTraceRecorder::ChangesSince(uint64_t stamp, TraceChanges& result) const {
    result.records.clear();
    result.stamp = changeCount;
    result.oldestSequence = count > 0 ? ring[first].sequence : nextSequence;
    // The records made visible since are the newest visible ones; a record
    // made visible before that changed only when it was given errors.
    std::size_t newFrom = published;
    // Suppose records 1 to 5 have stamps 1 to 5 and record 2 then gains an error, stamp 6. A
    // reader at stamp 4 gets 5 from this scan and 2 from the attached list. The sequence test
    // below keeps out rows the scan already covers and rows not yet visible.
    while (newFrom > 0 && At(newFrom - 1).stamp > stamp)
        --newFrom;
    const uint64_t newSequence = result.oldestSequence + newFrom;
    for (const uint64_t sequence : attached) {
        if (sequence < result.oldestSequence || sequence >= newSequence)
            continue;
        const TraceRecord& r = At(static_cast<std::size_t>(sequence - result.oldestSequence));
        if (r.stamp > stamp)
            result.records.push_back(r);
    }
    for (std::size_t i = newFrom; i < published; ++i)
        result.records.push_back(At(i));
}

std::vector<TraceRecord> CTraceRecorder::Snapshot() const {
    // Stamps start at 1, so zero selects every visible record.
    return ChangesSince(0).records;
}
