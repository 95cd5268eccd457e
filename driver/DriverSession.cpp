#include "DriverSession.h"

#include "ScpiText.h"
#include "VisaLibrary.h"
#include "driver/kvx7720.h"

namespace kvx7720 {

namespace {

// The event-status bits that mean an error: command (0x20), execution
// (0x10), device-dependent (0x08) and query (0x04).
constexpr int64_t kEsrErrorBits = 0x20 | 0x10 | 0x08 | 0x04;

// Replies longer than this are read to their end but not kept.
constexpr size_t kMaxReply = 16u << 20;

// A fence exchange gives up after this many stale replies.
constexpr int kMaxStaleReplies = 256;

bool MeansLost(ViStatus status) {
    return status == VI_ERROR_CONN_LOST || status == VI_ERROR_INV_OBJECT;
}

} // namespace

ViStatus CDriverSession::Failed(ViStatus status) {
    if (MeansLost(status))
        lost_ = true;
    else
        outOfStep_ = true; // a time-out or a broken exchange may leave a reply behind
    return status;
}

ViStatus CDriverSession::Send(std::string_view message) {
    CVisaLibrary& visa = CVisaLibrary::Instance();
    const auto* bytes = reinterpret_cast<const ViByte*>(message.data());
    size_t left = message.size();
    while (left > 0) {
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

ViStatus CDriverSession::ReadMessage(std::string* reply) {
    CVisaLibrary& visa = CVisaLibrary::Instance();
    reply->clear();
    bool overflow = false;
    int emptyReads = 0;
    ViByte chunk[4096];
    for (;;) {
        ViUInt32 got = 0;
        ViStatus status = visa.Read(vi_, chunk, sizeof chunk, &got);
        if (status < VI_SUCCESS)
            return Failed(status);
        if (got > sizeof chunk)
            got = sizeof chunk;
        if (reply->size() + got <= kMaxReply)
            reply->append(reinterpret_cast<const char*>(chunk), got);
        else
            overflow = true;
        if (status != VI_SUCCESS_MAX_CNT)
            break;
        // A library that keeps answering "more" without bytes would spin.
        emptyReads = got == 0 ? emptyReads + 1 : 0;
        if (emptyReads > 100)
            return Failed(KVX7720_ERROR_INV_RESPONSE);
    }
    return overflow ? KVX7720_ERROR_INV_RESPONSE : VI_SUCCESS;
}

ViStatus CDriverSession::Resync() {
    // Successive fences differ in length, so that the late reply to a fence
    // that timed out is not taken for the reply to this one.
    const int units = 3 + fenceCount_++ % 5;
    std::string fence = "*OPC?";
    for (int i = 1; i < units; ++i)
        fence += ";*OPC?";
    ViStatus status = Send(fence + "\n");
    if (status < VI_SUCCESS)
        return status;
    std::string reply;
    for (int i = 0; i < kMaxStaleReplies; ++i) {
        status = ReadMessage(&reply);
        if (status < VI_SUCCESS)
            return status;
        std::string_view rest = TrimWhite(reply);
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

ViStatus CDriverSession::CheckEventStatus(std::string_view reply, std::string* data,
                                          bool* gotData) {
    std::string_view body = TrimWhiteEnd(reply);
    std::string_view ending = reply.substr(body.size());
    size_t semi = body.rfind(';');
    // Without a ";" the query itself produced no reply (it was rejected),
    // and the whole message is the register.
    std::string_view esrText = semi == std::string_view::npos ? body : body.substr(semi + 1);
    if (semi != std::string_view::npos) {
        data->assign(body.substr(0, semi));
        data->append(ending);
        *gotData = true;
    }
    int64_t esr = 0;
    if (!ParseInteger(esrText, 0, 255, &esr)) {
        outOfStep_ = true;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    return (esr & kEsrErrorBits) != 0 ? KVX7720_INSTR_ERROR_DETECTED : VI_SUCCESS;
}

ViStatus CDriverSession::Command(std::string_view text, bool detect) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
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
    std::string reply;
    status = ReadMessage(&reply);
    if (status < VI_SUCCESS)
        return status;
    int64_t esr = 0;
    if (!ParseInteger(reply, 0, 255, &esr)) {
        // Some other reply (the command held a query): the register's own
        // may still follow.
        outOfStep_ = true;
        return KVX7720_ERROR_INV_RESPONSE;
    }
    return (esr & kEsrErrorBits) != 0 ? KVX7720_INSTR_ERROR_DETECTED : VI_SUCCESS;
}

ViStatus CDriverSession::Query(std::string_view text, bool detect, std::string* data,
                               bool* gotData) {
    *gotData = false;
    if (lost_)
        return VI_ERROR_CONN_LOST;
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
    std::string reply;
    status = ReadMessage(&reply);
    if (status < VI_SUCCESS)
        return status;
    if (!detect) {
        *data = std::move(reply);
        *gotData = true;
        return VI_SUCCESS;
    }
    return CheckEventStatus(reply, data, gotData);
}

} // namespace kvx7720

namespace kvx7720 {

ViStatus CDriverSession::ReadStatusByte(ViUInt16* stb) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    if (!socket_) {
        ViStatus status = CVisaLibrary::Instance().ReadSTB(vi_, stb);
        if (status != VI_ERROR_NSUP_OPER)
            return status < VI_SUCCESS && MeansLost(status) ? Failed(status) : status;
    }
    std::string data;
    bool gotData = false;
    ViStatus status = Query("*STB?", false, &data, &gotData);
    if (status < VI_SUCCESS)
        return status;
    int64_t value = 0;
    if (!ParseInteger(data, 0, 255, &value))
        return KVX7720_ERROR_INV_RESPONSE;
    *stb = static_cast<ViUInt16>(value);
    return VI_SUCCESS;
}

} // namespace kvx7720
