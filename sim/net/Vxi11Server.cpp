/*
 * Serves the VXI-11 core and abort channels, with one thread per connection. ServeCore reads RPC
 * calls and passes them to a handler per procedure; a write feeds the link's input, complete
 * messages run on the instrument, and the response waits in the link until reads collect it. Links
 * and the device lock are shared by all connections under mutex_, and changed_ wakes threads that
 * wait for the lock or for a response. An abort only marks a link; the read in progress notices
 * the mark and ends itself. Stop must be called before the serving threads are joined.
 */
#include "sim/net/Vxi11Server.h"

#include "sim/net/DropCounter.h"
#include "sim/net/NetSocket.h"
#include "sim/net/OncRpc.h"
#include "sim/net/XdrWriter.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kvxsim {

namespace {

// These numbers arrive in the client's RPC call and are fixed by the VXI-11 protocol, so they
// cannot be renumbered. A number without an entry ends in the default case of ServeCore.
enum CoreProcedure : uint32_t {
    kNullProcedure = 0,
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDeviceEnableSrq = 20,
    kDeviceDoCmd = 22,
    kDestroyLink = 23,
    kCreateIntrChan = 25,
    kDestroyIntrChan = 26,
};
constexpr uint32_t kDeviceAbort = 1;

// Sent to the client in the error field of a reply. A failure at this level still travels in a
// successful RPC reply.
enum ErrorCode : int32_t {
    kNoError = 0,
    kDeviceNotAccessible = 3,
    kInvalidLink = 4,
    kChannelNotEstablished = 6,
    kOperationNotSupported = 8,
    kOutOfResources = 9,
    kDeviceLocked = 11,
    kNoLockHeld = 12,
    kIoTimeout = 15,
    kAbort = 23,
};

constexpr int32_t kFlagWaitLock = 0x01;
constexpr int32_t kFlagEnd = 0x08;
constexpr int32_t kFlagTermChar = 0x80;

// Bits that may be combined: a read that takes exactly the bytes asked for and also empties the
// response gives 1 | 4 = 5.
constexpr int32_t kReasonRequestCount = 1;
constexpr int32_t kReasonTermChar = 2;
constexpr int32_t kReasonEnd = 4;

// Limit over all connections together. With 16 links each, four connections are enough to use it
// up.
constexpr size_t kMaxLinks = 64;
// One connection may not take every link from the others.
constexpr size_t kMaxLinksPerConnection = 16;
constexpr size_t kMaxDeviceName = 256;
// Room for the RPC header and arguments around a message of the largest size; on the abort channel
// it is the whole record limit.
constexpr size_t kRpcOverhead = 4096;
// Numbers for the instrument's own error queue. The VXI-11 call that causes one is not failed
// because of it.
constexpr int kTooMuchData = -223;
constexpr int kQueryInterrupted = -410;
constexpr int kQueryUnterminated = -420;
// Longest sleep between two looks at the client's socket, so a waiting thread notices a closed
// connection after about half a second at most.
constexpr std::chrono::milliseconds kPeerCheckInterval(500);

// True when the client has closed its end or the connection broke.
bool PeerGone(int fd) {
    // The zero time-out makes this a mere look, so it can be called with the mutex held. POLLRDHUP
    // shows a closed peer even while unread data is still queued; POLLHUP and POLLERR are reported
    // without being asked for.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::string ErrorOnly(int32_t error) {
    XdrWriter out;
    out.I32(error);
    return out.Take();
}

// "inst", "inst0", "INST1" and the like name the instrument itself.
bool IsInstrumentName(std::string_view name) {
    if (name.size() < 4)
        return false;
    std::string head(name.substr(0, 4));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // all_of is true for an empty range, so plain "inst" passes. "inst0" passes too, while
    // "inst0,1" fails at the comma and "gpib0" at the head.
    return head == "inst" && std::all_of(name.begin() + 4, name.end(),
                                         [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The steady clock keeps deadlines unaffected by changes of the system time. The largest argument,
// about 49 days, cannot overflow it.
std::chrono::steady_clock::time_point After(uint32_t milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

} // namespace

// Lives on the stack of ServeCore and is used by that thread alone. Links refer to it by id rather
// than by pointer, so other threads never reach into it.
struct Vxi11Server::Connection {
    int fd;
    uint64_t id;
    DropCounter drops;
    bool drop = false;
    size_t links = 0;        // links it created and holds
    size_t partialLinks = 0; // of them, links holding a message without its END
};

Vxi11Server::Vxi11Server(SharedInstrument& instrument, size_t maxMessage,
                         std::chrono::milliseconds connectionTimeout)
    : instrument_(instrument), maxMessage_(maxMessage), connectionTimeout_(connectionTimeout) {}

// Call with mutex_ held; the pointer must not be used after the mutex has been released, even by a
// wait. A link of another connection is treated like one that does not exist.
Vxi11Server::Link* Vxi11Server::FindLink(const Connection& connection, int32_t lid) {
    auto found = links_.find(lid);
    if (found == links_.end() || found->second.connection != connection.id)
        return nullptr;
    return &found->second;
}

// Counts afresh, because a single write can finish one message and begin another. Call it with
// mutex_ held after anything that changes a link's input or removes a link.
void Vxi11Server::CountPartialLinks(Connection& connection) {
    connection.partialLinks = 0;
    for (const auto& [lid, link] : links_)
        if (link.connection == connection.id && link.input.Partial())
            ++connection.partialLinks;
}

void Vxi11Server::Stop() {
    {
        // Set under the mutex, so that a thread which has just tested the flag and is about to
        // sleep cannot miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

void Vxi11Server::ServeCore(int fd) {
    // Replies are small and the client waits for each, so they should not be held back to be
    // merged with later data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The id is a placeholder until the mutex is held; nextConnection_ is shared by the connection
    // threads.
    Connection connection{fd, 0, DropCounter(instrument_.Faults())};
    {
        std::lock_guard lock(mutex_);
        connection.id = nextConnection_++;
    }
    // One recv brings a call in the common case, and its reply, record mark
    // included, goes out in one send; the buffers are kept from call to call.
    RecordReader reader;
    ConnectionTimer timer(connectionTimeout_);
    std::string_view record;
    std::string reply;
    // The last argument tells the reader that some link still holds a message without its end,
    // even when no bytes of a record are pending.
    while (reader.Next(fd, maxMessage_ + kRpcOverhead, record, &timer,
                       connection.partialLinks > 0) == RecordStatus::Ok) {
        reply.clear();
        bool answered = ServeRpcCallFramed(
            record, kVxi11CoreProgram, kVxi11Version,
            [&](uint32_t procedure, XdrReader& args, XdrWriter& out) -> uint32_t {
                // A handler that cannot decode its arguments adds nothing to the reply. The
                // handlers take mutex_ themselves, so it must not be held here.
                switch (procedure) {
                case kNullProcedure:
                    break;
                case kCreateLink:
                    out.Encoded(CreateLink(connection, args));
                    break;
                case kDeviceWrite:
                    DeviceWrite(connection, args, out);
                    break;
                case kDeviceRead:
                    DeviceRead(connection, args, out);
                    break;
                case kDeviceReadStb:
                    out.Encoded(DeviceReadStb(connection, args));
                    break;
                case kDeviceClear:
                    out.Encoded(DeviceClear(connection, args));
                    break;
                // Both only check the link and the lock; the simulator keeps no remote or local
                // state here.
                case kDeviceRemote:
                case kDeviceLocal:
                    out.Encoded(GenericNoOp(connection, args));
                    break;
                case kDeviceLock:
                    out.Encoded(DeviceLock(connection, args));
                    break;
                case kDeviceUnlock:
                    out.Encoded(DeviceUnlock(connection, args));
                    break;
                case kDestroyLink:
                    out.Encoded(DestroyLink(connection, args));
                    break;
                case kDeviceEnableSrq:
                    // Accepted; the simulator has no interrupt channel, so no
                    // service request is ever delivered.
                    out.Encoded(ErrorOnly(kNoError));
                    break;
                case kDeviceTrigger:
                case kDeviceDoCmd:
                case kCreateIntrChan:
                    out.Encoded(ErrorOnly(kOperationNotSupported));
                    break;
                // Creating an interrupt channel is refused above, so there is never one to
                // destroy.
                case kDestroyIntrChan:
                    out.Encoded(ErrorOnly(kChannelNotEstablished));
                    break;
                default:
                    return kRpcProcUnavail;
                }
                return kRpcSuccess;
            },
            reply);
        // Tested before sending: the drop fault ends the connection with the call unanswered.
        if (connection.drop)
            break;
        if (answered && !SendAll(fd, reply))
            break;
        timer.Update(true, reader.Pending() || connection.partialLinks > 0);
        // Looked at after the reply has gone out, so a call that was being served when the stop
        // came is still answered.
        std::lock_guard lock(mutex_);
        if (stopping_)
            break;
    }
    // Reached however the loop ends, so a client that vanishes leaves neither links nor the device
    // lock behind.
    ReleaseLinks(connection.id);
}

void Vxi11Server::ServeAbort(int fd) {
    RecordReader reader;
    ConnectionTimer timer(connectionTimeout_, false);
    std::string_view record;
    while (reader.Next(fd, kRpcOverhead, record, &timer) == RecordStatus::Ok) {
        std::optional<std::string> reply = ServeRpcCall(
            record, kVxi11AbortProgram, kVxi11Version, [&](uint32_t procedure, XdrReader& args) {
                RpcResult result;
                if (procedure == kNullProcedure)
                    return result;
                if (procedure != kDeviceAbort) {
                    result.acceptStat = kRpcProcUnavail;
                    return result;
                }
                int32_t lid = args.I32();
                std::lock_guard lock(mutex_);
                // Looked up by id alone, since the abort arrives on another connection than the
                // one that created the link. The mutex is free to take while a read waits, because
                // the wait releases it.
                auto link = links_.find(lid);
                if (link == links_.end()) {
                    result.body = ErrorOnly(kInvalidLink);
                    return result;
                }
                // Only an operation in progress is aborted; a later one is not.
                if (link->second.reading) {
                    // DeviceRead clears the mark when it ends. Setting it on an idle link would
                    // abort the next read instead.
                    link->second.abortRequested = true;
                    changed_.notify_all();
                }
                result.body = ErrorOnly(kNoError);
                return result;
            });
        if (reply && !WriteRecord(fd, *reply))
            break;
        timer.Update(true, reader.Pending());
    }
}

std::string Vxi11Server::CreateLink(Connection& connection, XdrReader& args) {
    args.I32(); // clientId
    bool lockDevice = args.Bool();
    uint32_t lockTimeout = args.U32();
    std::string_view device = args.Opaque(kMaxDeviceName);
    XdrWriter out;
    // A failed call still carries all four fields, because the reply has one fixed layout.
    auto fail = [&](int32_t error) {
        out.I32(error);
        out.I32(0);
        out.U32(0);
        out.U32(0);
        return out.Take();
    };
    if (!args.Ok())
        return {};
    if (!IsInstrumentName(device))
        return fail(kDeviceNotAccessible);
    Lock lock(mutex_);
    if (links_.size() >= kMaxLinks || connection.links >= kMaxLinksPerConnection)
        return fail(kOutOfResources);
    // Link ids count up from 1 and wrap before they would overflow.
    auto next = [](int32_t id) { return id >= INT32_MAX || id <= 0 ? 1 : id + 1; };
    // Zero is never given out, as lockHolder_ uses it for nobody. After INT32_MAX comes 1 again.
    int32_t lid = nextLinkId_ > 0 ? nextLinkId_ : 1;
    // Ends, because fewer than kMaxLinks ids are in use at this point. After a wrap it steps over
    // links that are still open.
    while (links_.count(lid) != 0)
        lid = next(lid);
    // Moved on before the wait below lets the mutex go, so that another CreateLink starts from a
    // different id.
    nextLinkId_ = next(lid);
    if (lockDevice) {
        // The new link waits for the lock as a link already holding nothing.
        if (int32_t error = AwaitLock(lock, connection, lid, true, lockTimeout))
            return fail(error);
        lockHolder_ = lid;
    }
    // Added only after the lock was won, so a failed wait has nothing to undo.
    links_.emplace(lid, Link(connection.id, maxMessage_));
    ++connection.links;
    out.I32(kNoError);
    out.I32(lid);
    out.U32(abortPort_);
    out.U32(kVxi11MaxRecvSize);
    return out.Take();
}

int32_t Vxi11Server::AwaitLock(Lock& lock, const Connection& connection, int32_t lid, bool waitLock,
                               uint32_t lockTimeoutMs) {
    // Tells whether lid may use the device; it does not take the lock, which is left to the
    // caller. The mutex is held on entry and on return but released while waiting, so callers must
    // look their link up again. Without the wait flag a lock held by another link is reported at
    // once.
    auto free = [&] { return stopping_ || lockHolder_ == 0 || lockHolder_ == lid; };
    if (!free() && waitLock) {
        // Looking now and then whether the client is still there: a waiter
        // whose connection has closed gives up.
        auto deadline = After(lockTimeoutMs);
        // A time-out of 1200 ms wakes at about 500, 1000 and 1200 ms, or earlier when the lock is
        // released.
        for (auto now = Clock::now(); !free() && now < deadline; now = Clock::now()) {
            if (PeerGone(connection.fd))
                return kAbort;
            changed_.wait_until(lock, std::min(deadline, now + kPeerCheckInterval), free);
        }
    }
    // Must come before the last test, because free() is also true when the server is stopping.
    if (stopping_)
        return kAbort;
    return free() ? kNoError : kDeviceLocked;
}

void Vxi11Server::DeviceWrite(Connection& connection, XdrReader& args, XdrWriter& out) {
    // Arguments are read in their order on the wire, so even unused ones have to be taken. The
    // same holds for the other handlers.
    int32_t lid = args.I32();
    args.U32(); // io_timeout: the simulator takes every write at once
    uint32_t lockTimeout = args.U32();
    int32_t flags = args.I32();
    std::string_view data = args.Opaque(maxMessage_ + kRpcOverhead);
    if (!args.Ok())
        return;
    auto answer = [&](int32_t error, uint32_t size) {
        out.I32(error);
        out.U32(size);
    };
    Lock lock(mutex_);
    if (FindLink(connection, lid) == nullptr)
        return answer(kInvalidLink, 0);
    // With the lock held by another link nothing of the data is taken, and the client can send the
    // whole piece again.
    if (int32_t error = AwaitLock(lock, connection, lid, flags & kFlagWaitLock, lockTimeout))
        return answer(error, 0);
    // The wait may have let the link go.
    Link* found = FindLink(connection, lid);
    if (found == nullptr)
        return answer(kInvalidLink, 0);
    Link& link = *found;
    // The response goes into the link's own buffer, which keeps its memory
    // from one response to the next; a piece longer than it moves in.
    auto sink = [&link](std::string& piece, bool) {
        if (link.output.empty() && piece.size() > link.output.capacity())
            link.output.swap(piece);
        else
            link.output.append(piece);
    };
    auto onMessage = [&](std::string_view message) {
        // Decided before the message runs, so a dropped message has no effect on the instrument.
        // ServeCore sees the drop mark and closes without replying.
        if (connection.drops.DropNow(instrument_.Faults())) {
            connection.drop = true;
            return false;
        }
        // A new message discards a response nobody read, as a query error.
        if (link.HasOutput() || !link.next.empty())
            instrument_.QueueError(kQueryInterrupted);
        link.output.clear();
        link.outputPos = 0;
        link.next.clear();
        link.withheld = false;
        SharedInstrument::Outcome outcome = instrument_.Execute(message, sink);
        const SimFaults& faults = outcome.faults;
        connection.drops.Served(faults);
        // The response is thrown away but remembered as withheld, so that the read times out
        // without also queuing a query error.
        if (outcome.reply.responded && faults.hangQueries) {
            link.output.clear();
            link.withheld = true;
        } else if (outcome.reply.responded) {
            link.output.push_back('\n');
            // The longer delay wins, they are not added: 200 ms and 50 ms give 200 ms. The 0 keeps
            // a negative value from becoming a huge unsigned one.
            int delayMs = std::max({faults.replyDelayMs, outcome.reply.delayMs, 0});
            link.outputReadyAt = After(static_cast<uint32_t>(delayMs));
            // The faults of a misbehaving instrument: the response, or a line
            // sent unasked ahead of it, is a message of its own, and the
            // other one is served after it.
            if (outcome.stray) {
                // With the response "1.5" the client first reads "0" and then "1.5"; a duplicate
                // would give "1.5" twice. If both faults are set, the stray line wins.
                link.next = std::move(link.output);
                link.output = "0\n";
            } else if (outcome.duplicate) {
                link.next = link.output;
            }
        }
        return true;
    };
    // Too much data is an error inside the instrument; the write itself still reports success.
    auto onOverflow = [&] { instrument_.QueueError(kTooMuchData); };
    // Without the END flag an unfinished message stays in the link's input, and the next write
    // continues it.
    if (link.input.Feed(data, onMessage, onOverflow) && (flags & kFlagEnd))
        link.input.End(onMessage);
    CountPartialLinks(connection);
    // The full size is reported whatever became of the messages, since the input takes everything
    // or queues an error.
    return answer(kNoError, static_cast<uint32_t>(data.size()));
}

void Vxi11Server::DeviceRead(Connection& connection, XdrReader& args, XdrWriter& out) {
    int32_t lid = args.I32();
    uint32_t requestSize = args.U32();
    uint32_t ioTimeout = args.U32();
    uint32_t lockTimeout = args.U32();
    int32_t flags = args.I32();
    // The character travels as a 32-bit value, of which the low byte counts.
    char termChar = static_cast<char>(args.U32());
    if (!args.Ok())
        return;
    auto answer = [&](int32_t error, int32_t reason, std::string_view data) {
        out.I32(error);
        out.I32(reason);
        out.Opaque(data);
    };
    Lock lock(mutex_);
    if (FindLink(connection, lid) == nullptr)
        return answer(kInvalidLink, 0, {});
    if (int32_t error = AwaitLock(lock, connection, lid, flags & kFlagWaitLock, lockTimeout))
        return answer(error, 0, {});
    Link* found = FindLink(connection, lid);
    if (found == nullptr)
        return answer(kInvalidLink, 0, {});
    // Reading when there is nothing to say is a query error (the read then
    // times out); a response withheld by the hang fault does not count.
    if (!found->HasOutput() && !found->withheld)
        instrument_.QueueError(kQueryUnterminated);
    // Wait for a response that is there and due, up to the client's time-out,
    // looking now and then whether the client is still there.
    auto deadline = After(ioTimeout);
    // Lets ServeAbort tell a read in progress from an idle link. The deadline was set after the
    // wait for the lock, so the two time-outs add up: 2000 ms for the lock and 1000 ms for the
    // response can take 3 s.
    found->reading = true;
    int32_t error = kNoError;
    for (;;) {
        // Looked up on each round, because the wait below releases the mutex and the map may
        // change meanwhile.
        found = FindLink(connection, lid);
        if (found == nullptr)
            return answer(kInvalidLink, 0, {});
        Link& link = *found;
        auto now = Clock::now();
        if (stopping_ || link.abortRequested) {
            error = kAbort;
            break;
        }
        // Tested before the deadline, so a response that is due is delivered even with a time-out
        // of 0.
        if (link.HasOutput() && now >= link.outputReadyAt)
            break;
        // A response not yet due is kept: delayed by 3 s and read with a time-out of 2 s, it fails
        // this read and is there for a later one.
        if (now >= deadline || PeerGone(connection.fd)) {
            error = kIoTimeout;
            break;
        }
        // Nothing notifies when a delayed response falls due, so the sleep has to end at that
        // moment by itself.
        auto until = link.HasOutput() ? std::min(deadline, link.outputReadyAt) : deadline;
        changed_.wait_until(lock, std::min(until, now + kPeerCheckInterval));
    }
    Link& link = *found;
    // Both marks are reset on success and failure alike, so that an abort never carries over to
    // the next read.
    link.reading = false;
    link.abortRequested = false;
    if (error != kNoError)
        return answer(error, 0, {});

    std::string_view pending = std::string_view(link.output).substr(link.outputPos);
    // A response may be fetched in pieces. Of the 5 bytes "1.25" and newline, a request for 3
    // returns "1.2" with reason 1; a following request for 100 returns the other 2 bytes with
    // reason 4.
    size_t count = std::min<size_t>(requestSize, pending.size());
    int32_t reason = 0;
    if (flags & kFlagTermChar) {
        // Searched only within the bytes that fit the request. The character itself is part of the
        // data returned, hence the + 1.
        size_t at = pending.substr(0, count).find(termChar);
        if (at != std::string_view::npos) {
            count = at + 1;
            reason |= kReasonTermChar;
        }
    }
    if (count == pending.size())
        reason |= kReasonEnd;
    if (count == requestSize)
        reason |= kReasonRequestCount;
    // Encoded before the buffer is changed below, as pending is only a view into it.
    answer(kNoError, reason, pending.substr(0, count));
    link.outputPos += count;
    if (!link.HasOutput()) {
        link.output.clear();
        link.outputPos = 0;
        // A second message left by a fault becomes the current one. The due time stays as it was
        // and has passed, so the next read gets it without delay.
        link.output.swap(link.next);
    }
}

// The link of this connection that lid names, once the lock lets it be used
// (waiting when the flags say so); nullptr with error set otherwise.
Vxi11Server::Link* Vxi11Server::UsableLink(Lock& lock, Connection& connection, int32_t lid,
                                           int32_t flags, uint32_t lockTimeout, int32_t& error) {
    error = kInvalidLink;
    if (FindLink(connection, lid) == nullptr)
        return nullptr;
    // The wait may release the mutex, which is why the link is looked up again before it is
    // returned.
    error = AwaitLock(lock, connection, lid, flags & kFlagWaitLock, lockTimeout);
    if (error != kNoError)
        return nullptr;
    Link* link = FindLink(connection, lid);
    error = link ? kNoError : kInvalidLink;
    return link;
}

std::string Vxi11Server::DeviceReadStb(Connection& connection, XdrReader& args) {
    int32_t lid = args.I32();
    int32_t flags = args.I32();
    uint32_t lockTimeout = args.U32();
    args.U32(); // io_timeout
    if (!args.Ok())
        return {};
    XdrWriter out;
    Lock lock(mutex_);
    int32_t error = kNoError;
    // On failure the link is null and the status byte is sent as 0 beside the error.
    Link* link = UsableLink(lock, connection, lid, flags, lockTimeout, error);
    // The front end holds the output queue, so it knows whether a message
    // is available.
    uint8_t stb = link ? instrument_.StatusByte(link->HasOutput()) : 0;
    out.I32(error);
    out.U32(stb);
    return out.Take();
}

std::string Vxi11Server::DeviceClear(Connection& connection, XdrReader& args) {
    int32_t lid = args.I32();
    int32_t flags = args.I32();
    uint32_t lockTimeout = args.U32();
    args.U32(); // io_timeout
    if (!args.Ok())
        return {};
    Lock lock(mutex_);
    int32_t error = kNoError;
    Link* link = UsableLink(lock, connection, lid, flags, lockTimeout, error);
    if (link == nullptr)
        return ErrorOnly(error);
    // Drops a half-received message as well as the response and any second one queued behind it.
    link->input.Clear();
    link->output.clear();
    link->outputPos = 0;
    link->next.clear();
    // Clearing the input may have removed this connection's last unfinished message, which the
    // reader and its timer are told about.
    CountPartialLinks(connection);
    instrument_.DeviceClear();
    return ErrorOnly(kNoError);
}

// Waits for the lock like a real operation, so a client meets the same errors, but then changes
// nothing.
std::string Vxi11Server::GenericNoOp(Connection& connection, XdrReader& args) {
    int32_t lid = args.I32();
    int32_t flags = args.I32();
    uint32_t lockTimeout = args.U32();
    args.U32();
    if (!args.Ok())
        return {};
    Lock lock(mutex_);
    int32_t error = kNoError;
    UsableLink(lock, connection, lid, flags, lockTimeout, error);
    return ErrorOnly(error);
}

std::string Vxi11Server::DeviceLock(Connection& connection, XdrReader& args) {
    int32_t lid = args.I32();
    int32_t flags = args.I32();
    uint32_t lockTimeout = args.U32();
    if (!args.Ok())
        return {};
    Lock lock(mutex_);
    int32_t error = kNoError;
    // Locking again from the holding link succeeds and is not counted, so a single unlock releases
    // it.
    if (UsableLink(lock, connection, lid, flags, lockTimeout, error))
        lockHolder_ = lid;
    return ErrorOnly(error);
}

std::string Vxi11Server::DeviceUnlock(Connection& connection, XdrReader& args) {
    int32_t lid = args.I32();
    if (!args.Ok())
        return {};
    std::lock_guard lock(mutex_);
    if (FindLink(connection, lid) == nullptr)
        return ErrorOnly(kInvalidLink);
    // A lock held by another link gives the same error as no lock at all.
    if (lockHolder_ != lid)
        return ErrorOnly(kNoLockHeld);
    lockHolder_ = 0;
    // Wakes every waiter, because they share one condition variable. Whichever takes the mutex
    // first gets the lock; there is no queue.
    changed_.notify_all();
    return ErrorOnly(kNoError);
}

std::string Vxi11Server::DestroyLink(Connection& connection, XdrReader& args) {
    int32_t lid = args.I32();
    if (!args.Ok())
        return {};
    std::lock_guard lock(mutex_);
    if (FindLink(connection, lid) == nullptr)
        return ErrorOnly(kInvalidLink);
    links_.erase(lid);
    --connection.links;
    CountPartialLinks(connection);
    // Destroying the link that holds the lock releases it, otherwise the other links would stay
    // shut out.
    if (lockHolder_ == lid)
        lockHolder_ = 0;
    changed_.notify_all();
    return ErrorOnly(kNoError);
}

void Vxi11Server::ReleaseLinks(uint64_t connection) {
    std::lock_guard lock(mutex_);
    std::erase_if(links_, [&](const auto& entry) {
        if (entry.second.connection != connection)
            return false;
        // Done while the entry is being erased, as the holder's id is no longer in the map
        // afterwards.
        if (lockHolder_ == entry.first)
            lockHolder_ = 0;
        return true;
    });
    // Lets links of other connections that wait for the lock try again.
    changed_.notify_all();
}

} // namespace kvxsim
