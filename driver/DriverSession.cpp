#include "DriverSession.h"

#include "ScpiText.h"
#include "VisaLibrary.h"
#include "driver/kvx7720.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

namespace kvx7720 {

namespace {

// CLOCK_MONOTONIC_COARSE: read from the vDSO without the time counter.
std::chrono::nanoseconds CoarseNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The event-status bits that mean an error: command (0x20), execution
// (0x10), device-dependent (0x08) and query (0x04).
constexpr int64_t kEsrErrorBits = 0x20 | 0x10 | 0x08 | 0x04;

// What the driver keeps of a reply that must be a number (the register, a
// numeric query's data): longer is no number.
constexpr size_t kNumberReplyLimit = 512;
// What a fence keeps: its own reply is at most seven "1;" units.
constexpr size_t kFenceReplyLimit = 64;
// Kept beyond a reply's limit, so that the event-status register that ends
// the reply survives when the data before it is cut.
constexpr size_t kTailSize = 64;
// Where the bytes of a reply beyond its limit are read to be dropped.
constexpr size_t kDiscardSize = 64u << 10;

// A fence exchange gives up after this many stale replies.
constexpr int kMaxStaleReplies = 256;

// The library's time-out is narrowed only when what is left of the call is
// shorter than this much below it, so that a call that goes to plan leaves
// the attribute alone. A call can thus overrun its deadline by this much, and
// transfers go on with an immediate time-out for as long past it.
constexpr ViInt32 kNarrowSlackMs = 20;

// A message to send, built in place when it is short (every query and most
// commands), else in memory of its own; either way in one piece, so that it
// goes out in one write.
class CMessage {
public:
    explicit CMessage(size_t size) {
        if (size > sizeof small_) {
            large_ = std::make_unique_for_overwrite<char[]>(size);
            data_ = large_.get();
        }
    }
    void Append(std::string_view text) {
        std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
    }
    std::string_view View() const { return {data_, size_}; }

private:
    char small_[256];
    std::unique_ptr<char[]> large_;
    char* data_ = small_;
    size_t size_ = 0;
};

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
            s_.deadline_ = CoarseNow() + std::chrono::milliseconds(s_.timeoutMs_);
            s_.freshCall_ = true;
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
    if (freshCall_) {
        // All of the time-out is left, and the attribute holds it.
        freshCall_ = false;
        return VI_SUCCESS;
    }
    const std::chrono::nanoseconds now = CoarseNow();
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

ViStatus CDriverSession::Send(std::string_view message, bool own) {
    CVisaLibrary& visa = CVisaLibrary::Instance();
    const auto* bytes = reinterpret_cast<const ViByte*>(message.data());
    size_t left = message.size();
    while (left > 0) {
        if (ViStatus status = Arm(); status < VI_SUCCESS)
            return status;
        ViUInt32 done = 0;
        // One write takes the whole message unless it is beyond what a
        // single VISA call can count.
        const auto count = static_cast<ViUInt32>(std::min<size_t>(left, 0xFFFFFFFFu));
        ViStatus status = visa.Write(vi_, bytes, count, &done);
        if (status < VI_SUCCESS)
            return Failed(status);
        if (done == 0 || done > left)
            return Failed(VI_ERROR_IO);
        bytes += done;
        left -= done;
    }
    if (!own)
        FoundStaleBytes(); // what the fence got past is no news
    else if (FoundStaleBytes())
        outOfStep_ = true;
    return VI_SUCCESS;
}

bool CDriverSession::FoundStaleBytes() {
    if (!staleCounted_)
        return false;
    // Room for any value, should another library know this attribute as
    // something larger.
    alignas(8) unsigned char value[64] = {};
    if (CVisaLibrary::Instance().GetAttribute(vi_, LANVISA_ATTR_STALE_BYTES, value) != VI_SUCCESS) {
        staleCounted_ = false;
        return false;
    }
    ViUInt64 count = 0;
    std::memcpy(&count, value, sizeof count);
    const bool found = count != staleBytes_;
    staleBytes_ = count;
    return found;
}

ViStatus CDriverSession::ReadMessage(char* buffer, size_t capacity, size_t* length, Spill* spill) {
    CVisaLibrary& visa = CVisaLibrary::Instance();
    spill->tail.clear();
    spill->dropped = 0;
    spill->atTermChar = false;
    size_t got = 0;
    std::unique_ptr<char[]> discard;
    int emptyReads = 0;
    for (;;) {
        ViByte* target = nullptr;
        size_t room = 0;
        if (got < capacity) {
            target = reinterpret_cast<ViByte*>(buffer + got);
            room = capacity - got;
        } else {
            if (!discard)
                discard = std::make_unique_for_overwrite<char[]>(kDiscardSize);
            target = reinterpret_cast<ViByte*>(discard.get());
            room = kDiscardSize;
        }
        if (ViStatus status = Arm(); status < VI_SUCCESS)
            return status;
        ViUInt32 n = 0;
        const auto count = static_cast<ViUInt32>(std::min<size_t>(room, 0xFFFFFFFFu));
        ViStatus status = visa.Read(vi_, target, count, &n);
        if (status < VI_SUCCESS) {
            *length = got;
            return Failed(status);
        }
        if (n > count)
            n = count;
        if (got < capacity) {
            got += n;
        } else {
            // The last bytes seen stay as the tail.
            spill->tail.append(discard.get(), n);
            if (spill->tail.size() > kTailSize) {
                size_t cut = spill->tail.size() - kTailSize;
                spill->dropped += cut;
                spill->tail.erase(0, cut);
            }
        }
        if (status != VI_SUCCESS_MAX_CNT) {
            spill->atTermChar = status == VI_SUCCESS_TERM_CHAR && transport_ == Transport::Socket;
            break;
        }
        // A library that keeps answering "more" without bytes would spin.
        emptyReads = n == 0 ? emptyReads + 1 : 0;
        if (emptyReads > 100) {
            *length = got;
            return Failed(KVX7720_ERROR_INV_RESPONSE);
        }
    }
    *length = got;
    return VI_SUCCESS;
}

ViStatus CDriverSession::Resync() {
    if (clearPending_) {
        // The instrument may still hold a reply that nobody will read; over
        // VXI-11 a device clear drops it, so that the fence is not taken as a
        // query that interrupts it.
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
    fence += '\n';
    ViStatus status = Send(fence, false);
    if (status < VI_SUCCESS)
        return status;
    char reply[kFenceReplyLimit];
    Spill spill;
    for (int i = 0; i < kMaxStaleReplies; ++i) {
        size_t length = 0;
        status = ReadMessage(reply, sizeof reply, &length, &spill);
        if (status < VI_SUCCESS)
            return status;
        if (!spill.Empty())
            continue;
        std::string_view rest = TrimWhite(std::string_view(reply, length));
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

ViStatus CDriverSession::CheckEventStatus(char* buffer, size_t capacity, size_t* length,
                                          const Spill& spill, bool* gotData, bool* truncated) {
    const size_t got = *length;
    // The reply is buffer[0, got), then spill.dropped bytes that were not
    // kept, then spill.tail. Its last bytes hold the register: they are
    // looked at in a window of their own.
    char window[2 * kTailSize];
    size_t windowLength = 0;
    if (spill.dropped == 0) {
        const size_t fromBuffer = std::min(got, sizeof window - spill.tail.size());
        std::memcpy(window, buffer + got - fromBuffer, fromBuffer);
        std::memcpy(window + fromBuffer, spill.tail.data(), spill.tail.size());
        windowLength = fromBuffer + spill.tail.size();
    } else {
        std::memcpy(window, spill.tail.data(), spill.tail.size());
        windowLength = spill.tail.size();
    }
    const uint64_t total = got + spill.dropped + spill.tail.size();
    const uint64_t windowStart = total - windowLength;
    const std::string_view view(window, windowLength);
    const std::string_view body = TrimWhiteEnd(view);
    const std::string_view ending = view.substr(body.size());
    const size_t semi = body.rfind(';');
    int64_t esr = 0;
    const std::string_view esrText = semi == std::string_view::npos ? body : body.substr(semi + 1);
    // A clear register, the answer nearly every time, needs no parser.
    const bool esrOk = esrText == "+0" || esrText == "0" || ParseInteger(esrText, 0, 255, &esr);
    const bool errorBits = esrOk && (esr & kEsrErrorBits) != 0;
    if (esrOk && semi == std::string_view::npos && windowStart == 0 && errorBits) {
        // The register alone: the instrument refused the query. A stray
        // line would look the same, so the next exchange is fenced.
        outOfStep_ = true;
        clearPending_ = clearPending_ || transport_ == Transport::Vxi11;
        return KVX7720_INSTR_ERROR_DETECTED;
    }
    // The data part ends where the register's ";" is; it must be there, and
    // the data must be one message: a line feed inside it is the end of an
    // earlier reply (a duplicate, or a line the instrument sent unasked).
    // (A message that the library ended at the line feed, the term character
    // of a raw socket, holds none inside.)
    const uint64_t dataEnd = windowStart + semi;
    if (!esrOk || semi == std::string_view::npos ||
        (!spill.atTermChar &&
         std::memchr(buffer, '\n', std::min<uint64_t>(dataEnd, got)) != nullptr)) {
        outOfStep_ = true;
        clearPending_ = clearPending_ || transport_ == Transport::Vxi11;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    *gotData = true;
    if (dataEnd <= got) {
        // The ending moves from behind the register to behind the data, as
        // far as the buffer holds it.
        const size_t at = static_cast<size_t>(dataEnd);
        const size_t n = std::min(ending.size(), capacity - at);
        std::memmove(buffer + at, ending.data(), n);
        *length = at + n;
        *truncated = n < ending.size();
    } else {
        *length = got;
        *truncated = true;
    }
    return errorBits ? KVX7720_INSTR_ERROR_DETECTED : VI_SUCCESS;
}

ViStatus CDriverSession::Command(std::string_view text, bool detect) {
    return Command(text, {}, detect);
}

ViStatus CDriverSession::Command(std::string_view text, std::string_view parameter, bool detect) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    CCall call(*this);
    if (detect && outOfStep_) {
        ViStatus status = Resync();
        if (status < VI_SUCCESS)
            return status;
    }
    text = TrimWhiteEnd(text);
    constexpr std::string_view kCheck = "\n*ESR?\n";
    const size_t size = text.size() + (parameter.data() != nullptr ? parameter.size() + 1 : 0) +
                        (detect ? kCheck.size() : 1);
    CMessage message(size);
    message.Append(text);
    if (parameter.data() != nullptr) {
        message.Append(" ");
        message.Append(parameter);
    }
    message.Append(detect ? kCheck : std::string_view("\n"));
    ViStatus status = Send(message.View());
    if (status < VI_SUCCESS || !detect)
        return status;
    char reply[kNumberReplyLimit];
    size_t length = 0;
    Spill spill;
    status = ReadMessage(reply, sizeof reply, &length, &spill);
    if (status < VI_SUCCESS)
        return status;
    int64_t esr = 0;
    if (outOfStep_ || !spill.Empty() ||
        !ParseInteger(std::string_view(reply, length), 0, 255, &esr)) {
        // Some other reply (the command held a query, or the instrument is
        // out of step): the register's own may still follow.
        outOfStep_ = true;
        clearPending_ = clearPending_ || transport_ == Transport::Vxi11;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    return (esr & kEsrErrorBits) != 0 ? KVX7720_INSTR_ERROR_DETECTED : VI_SUCCESS;
}

ViStatus CDriverSession::Query(std::string_view text, bool detect, char* buffer, size_t capacity,
                               size_t* length, bool* gotData, bool* truncated) {
    *length = 0;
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
    text = TrimWhiteEnd(text);
    constexpr std::string_view kCheck = ";*ESR?\n";
    CMessage message(text.size() + (detect ? kCheck.size() : 1));
    message.Append(text);
    message.Append(detect ? kCheck : std::string_view("\n"));
    ViStatus status = Send(message.View());
    if (status < VI_SUCCESS)
        return status;
    Spill spill;
    status = ReadMessage(buffer, capacity, length, &spill);
    if (status < VI_SUCCESS)
        return status;
    if (outOfStep_) {
        // The write found bytes the instrument had sent unasked: this reply
        // may be as little its own as they were.
        *length = 0;
        clearPending_ = clearPending_ || transport_ == Transport::Vxi11;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    if (!detect) {
        *gotData = true;
        *truncated = !spill.Empty();
        return VI_SUCCESS;
    }
    return CheckEventStatus(buffer, capacity, length, spill, gotData, truncated);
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
    char data[kNumberReplyLimit];
    size_t length = 0;
    bool gotData = false;
    bool truncated = false;
    ViStatus status = Query("*STB?", false, data, sizeof data, &length, &gotData, &truncated);
    if (status < VI_SUCCESS)
        return status;
    int64_t value = 0;
    if (truncated || !ParseInteger(std::string_view(data, length), 0, 255, &value)) {
        MarkOutOfStep();
        return KVX7720_ERROR_INV_RESPONSE;
    }
    *stb = static_cast<ViUInt16>(value);
    return VI_SUCCESS;
}

} // namespace kvx7720
