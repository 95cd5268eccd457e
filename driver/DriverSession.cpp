#include "DriverSession.h"

#include "ScpiText.h"
#include "VisaLibrary.h"
#include "driver/kvx7720.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace kvx7720 {

namespace {

using Clock = std::chrono::steady_clock;

// The event-status bits that mean an error: command (0x20), execution
// (0x10), device-dependent (0x08) and query (0x04).
constexpr int64_t kEsrErrorBits = 0x20 | 0x10 | 0x08 | 0x04;

// What the driver's own queries keep of a reply (numbers, the register,
// an error queue entry).
constexpr size_t kOwnReplyLimit = 64u << 10;
// What a fence keeps: its own reply is at most seven "1;" units.
constexpr size_t kFenceReplyLimit = 64;
// Kept beyond a reply's limit, so that the event-status register that ends
// the reply survives when the data before it is cut.
constexpr size_t kTailSize = 64;
// A reply buffer starts at most this large and grows by doubling towards
// its limit, so that a large caller buffer costs memory only when a reply
// fills it.
constexpr size_t kFirstReadSize = 4u << 20;
// Where the bytes of a reply beyond its limit are read to be dropped.
constexpr size_t kDiscardSize = 64u << 10;

// A fence exchange gives up after this many stale replies.
constexpr int kMaxStaleReplies = 256;

// The library's time-out is narrowed only when what is left of the call is
// shorter than this much below it, so that a call that goes to plan leaves
// the attribute alone. A call can thus overrun its deadline by this much, and
// transfers go on with an immediate time-out for as long past it.
constexpr ViInt32 kNarrowSlackMs = 20;

bool MeansLost(ViStatus status) {
    return status == VI_ERROR_CONN_LOST || status == VI_ERROR_INV_OBJECT;
}

} // namespace

// One call of the driver on the session: starts the deadline and puts the
// library's time-out back when the call ends. Nested calls (a status-byte
// read that asks "*STB?") share the outer call's deadline.
class CDriverSession::CCall {
public:
    explicit CCall(CDriverSession& s) : s_(s) {
        if (s_.callDepth_++ == 0) {
            s_.deadline_ = Clock::now() + std::chrono::milliseconds(s_.timeoutMs_);
        }
    }
    ~CCall() {
        // A call that an exception ends may have left a reply behind.
        if (std::uncaught_exceptions() > uncaught_)
            s_.outOfStep_ = true;
        if (--s_.callDepth_ == 0 && s_.attributeMs_ != s_.timeoutMs_ && !s_.lost_) {
            CVisaLibrary::Instance().SetAttribute(s_.vi_, VI_ATTR_TMO_VALUE,
                                                  ViAttrState(s_.timeoutMs_));
            s_.attributeMs_ = s_.timeoutMs_;
        }
    }
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;

private:
    CDriverSession& s_;
    int uncaught_ = std::uncaught_exceptions();
};

ViStatus CDriverSession::Arm() {
    const Clock::time_point now = Clock::now();
    // Within the slack the transfers still go out, with an immediate
    // time-out, so that a time-out of 0 still means one quick attempt.
    if (now >= deadline_ + std::chrono::milliseconds(kNarrowSlackMs))
        return Failed(VI_ERROR_TMO);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now).count();
    if (left < 0)
        left = 0;
    if (left + kNarrowSlackMs < attributeMs_) {
        if (CVisaLibrary::Instance().SetAttribute(vi_, VI_ATTR_TMO_VALUE, ViAttrState(left)) >=
            VI_SUCCESS)
            attributeMs_ = static_cast<ViInt32>(left);
    }
    return VI_SUCCESS;
}

ViStatus CDriverSession::Failed(ViStatus status) {
    if (MeansLost(status)) {
        lost_ = true;
        return status;
    }
    outOfStep_ = true; // a time-out or a broken exchange may leave a reply behind
    if (status == VI_ERROR_TMO && transport_ == Transport::Vxi11)
        clearPending_ = true;
    return status;
}

ViStatus CDriverSession::Send(std::string_view message) {
    CVisaLibrary& visa = CVisaLibrary::Instance();
    const auto* bytes = reinterpret_cast<const ViByte*>(message.data());
    size_t left = message.size();
    while (left > 0) {
        if (ViStatus status = Arm(); status < VI_SUCCESS)
            return status;
        ViUInt32 done = 0;
        ViStatus status = visa.Write(vi_, bytes, static_cast<ViUInt32>(left), &done);
        if (status < VI_SUCCESS)
            return Failed(status);
        if (done == 0 || done > left)
            return Failed(VI_ERROR_IO);
        bytes += done;
        left -= done;
    }
    return VI_SUCCESS;
}

ViStatus CDriverSession::ReadMessage(size_t limit, Reply* reply) {
    CVisaLibrary& visa = CVisaLibrary::Instance();
    reply->head.clear();
    reply->tail.clear();
    reply->overflow = false;
    // The bytes kept: the limit and room for the tail, so that a reply that
    // ends just past the limit still arrives whole.
    const size_t keep = limit + kTailSize;
    size_t capacity = std::min(keep, kFirstReadSize);
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    size_t length = 0;
    std::unique_ptr<char[]> discard;
    int emptyReads = 0;
    for (;;) {
        if (length == capacity && capacity < keep) {
            size_t grown = std::min(keep, capacity * 2);
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            std::copy_n(buffer.get(), length, bigger.get());
            buffer = std::move(bigger);
            capacity = grown;
        }
        ViByte* target = nullptr;
        size_t room = 0;
        if (length < capacity) {
            target = reinterpret_cast<ViByte*>(buffer.get() + length);
            room = capacity - length;
        } else {
            if (!discard)
                discard = std::make_unique_for_overwrite<char[]>(kDiscardSize);
            target = reinterpret_cast<ViByte*>(discard.get());
            room = kDiscardSize;
        }
        if (ViStatus status = Arm(); status < VI_SUCCESS)
            return status;
        ViUInt32 got = 0;
        ViStatus status = visa.Read(vi_, target, static_cast<ViUInt32>(room), &got);
        if (status < VI_SUCCESS)
            return Failed(status);
        if (got > room)
            got = static_cast<ViUInt32>(room);
        if (target == reinterpret_cast<ViByte*>(discard.get())) {
            reply->overflow = true;
            // The last bytes seen stay as the tail.
            reply->tail.append(discard.get(), got);
            if (reply->tail.size() > kTailSize)
                reply->tail.erase(0, reply->tail.size() - kTailSize);
        } else {
            length += got;
        }
        if (status != VI_SUCCESS_MAX_CNT)
            break;
        // A library that keeps answering "more" without bytes would spin.
        emptyReads = got == 0 ? emptyReads + 1 : 0;
        if (emptyReads > 100)
            return Failed(KVX7720_ERROR_INV_RESPONSE);
    }
    if (reply->overflow) {
        // The tail continues from the end of the kept bytes: fill it up
        // from there when the dropped part was shorter than the tail.
        size_t fromHead = std::min(length, kTailSize - std::min(kTailSize, reply->tail.size()));
        reply->tail.insert(0, buffer.get() + length - fromHead, fromHead);
        reply->head.assign(buffer.get(), std::min(length, limit));
    } else {
        // Whole, though it may run past the limit into the room for the tail.
        reply->head.assign(buffer.get(), length);
    }
    return VI_SUCCESS;
}

ViStatus CDriverSession::Resync() {
    if (clearPending_) {
        // The instrument may still hold the reply that timed out; over VXI-11
        // a device clear drops it, so that the fence is not taken as a query
        // that interrupts it.
        if (ViStatus status = Arm(); status < VI_SUCCESS)
            return status;
        ViStatus status = CVisaLibrary::Instance().Clear(vi_);
        if (status < VI_SUCCESS && status != VI_ERROR_NSUP_OPER)
            return Failed(status);
        clearPending_ = false;
    }
    // Successive fences differ in length, so that the late reply to a fence
    // that timed out is not taken for the reply to this one.
    const int units = 3 + fenceCount_++ % 5;
    std::string fence = "*OPC?";
    for (int i = 1; i < units; ++i)
        fence += ";*OPC?";
    ViStatus status = Send(fence + "\n");
    if (status < VI_SUCCESS)
        return status;
    Reply reply;
    for (int i = 0; i < kMaxStaleReplies; ++i) {
        status = ReadMessage(kFenceReplyLimit, &reply);
        if (status < VI_SUCCESS)
            return status;
        if (reply.overflow)
            continue;
        std::string_view rest = TrimWhite(reply.head);
        int ones = 0;
        for (;;) {
            size_t semi = rest.find(';');
            int64_t value = 0;
            if (!ParseInteger(rest.substr(0, semi), 1, 1, &value)) {
                ones = -1;
                break;
            }
            ++ones;
            if (semi == std::string_view::npos)
                break;
            rest.remove_prefix(semi + 1);
        }
        if (ones == units) {
            outOfStep_ = false;
            return VI_SUCCESS;
        }
    }
    return KVX7720_ERROR_INV_RESPONSE;
}

ViStatus CDriverSession::CheckEventStatus(const Reply& reply, std::string* data, bool* gotData,
                                          bool* truncated) {
    EventStatusReply parsed;
    // A reply cut at its limit is judged by its tail, which holds the
    // register; its data is what was kept.
    bool ok = ParseEventStatusReply(reply.overflow ? reply.tail : reply.head, &parsed) &&
              (!reply.overflow || parsed.hasData);
    if (!ok) {
        outOfStep_ = true;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    if (parsed.hasData) {
        *gotData = true;
        *truncated = reply.overflow;
        if (reply.overflow)
            data->assign(reply.head);
        else
            *data = std::move(parsed.data);
    }
    return (parsed.esr & kEsrErrorBits) != 0 ? KVX7720_INSTR_ERROR_DETECTED : VI_SUCCESS;
}

ViStatus CDriverSession::Command(std::string_view text, bool detect) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    CCall call(*this);
    std::string message(TrimWhiteEnd(text));
    message += '\n';
    if (!detect)
        return Send(message);
    if (outOfStep_) {
        ViStatus status = Resync();
        if (status < VI_SUCCESS)
            return status;
    }
    message += "*ESR?\n";
    ViStatus status = Send(message);
    if (status < VI_SUCCESS)
        return status;
    Reply reply;
    status = ReadMessage(kOwnReplyLimit, &reply);
    if (status < VI_SUCCESS)
        return status;
    int64_t esr = 0;
    if (reply.overflow || !ParseInteger(reply.head, 0, 255, &esr)) {
        // Some other reply (the command held a query): the register's own
        // may still follow.
        outOfStep_ = true;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    return (esr & kEsrErrorBits) != 0 ? KVX7720_INSTR_ERROR_DETECTED : VI_SUCCESS;
}

ViStatus CDriverSession::Query(std::string_view text, bool detect, size_t limit, std::string* data,
                               bool* gotData, bool* truncated) {
    *gotData = false;
    *truncated = false;
    if (lost_)
        return VI_ERROR_CONN_LOST;
    CCall call(*this);
    if (outOfStep_) {
        ViStatus status = Resync();
        if (status < VI_SUCCESS)
            return status;
    }
    std::string message(TrimWhiteEnd(text));
    if (detect)
        message += ";*ESR?";
    message += '\n';
    ViStatus status = Send(message);
    if (status < VI_SUCCESS)
        return status;
    Reply reply;
    status = ReadMessage(limit, &reply);
    if (status < VI_SUCCESS)
        return status;
    if (!detect) {
        *data = std::move(reply.head);
        *gotData = true;
        *truncated = reply.overflow;
    } else {
        status = CheckEventStatus(reply, data, gotData, truncated);
    }
    if (*gotData && data->size() > limit) {
        data->resize(limit);
        *truncated = true;
    }
    return status;
}

ViStatus CDriverSession::ReadStatusByte(ViUInt16* stb) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    CCall call(*this);
    if (transport_ != Transport::Socket) {
        if (ViStatus status = Arm(); status < VI_SUCCESS)
            return status;
        ViStatus status = CVisaLibrary::Instance().ReadSTB(vi_, stb);
        if (status != VI_ERROR_NSUP_OPER)
            return status < VI_SUCCESS && MeansLost(status) ? Failed(status) : status;
    }
    std::string data;
    bool gotData = false;
    bool truncated = false;
    ViStatus status = Query("*STB?", false, kOwnReplyLimit, &data, &gotData, &truncated);
    if (status < VI_SUCCESS)
        return status;
    int64_t value = 0;
    if (truncated || !ParseInteger(data, 0, 255, &value))
        return KVX7720_ERROR_INV_RESPONSE;
    *stb = static_cast<ViUInt16>(value);
    return VI_SUCCESS;
}

} // namespace kvx7720
