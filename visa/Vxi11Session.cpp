/*
 * Carries a VISA session over VXI-11, as RPC calls whose arguments XdrWriter builds and whose
 * results XdrReader decodes. open asks the portmapper for the core channel's port, connects there
 * and creates a link, whose id goes into each later request until close destroys it. Core requests
 * pass through call, which adds the grace time and latches lost_, except for the final destroy in
 * close. A request can fail at two levels, the RPC itself and the error number at the head of the
 * reply, and both are turned into VISA codes. write, read and genericCall share args_, so they
 * must not overlap.
 */
#include "Vxi11Session.h"

#include "XdrWriter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace lanvisa {

using namespace std::chrono_literals;

namespace {

// A device answers its own io_timeout just after our deadline; wait that
// much longer for its answer before giving up on the call.
constexpr auto kServerGrace = 30ms;

// Bounds the write chunk when a server announces no useful maxRecvSize.
constexpr std::uint32_t kFallbackChunk = 1024;
// Caps what a server may announce, since the chunk size decides how much of the message is copied
// into one request.
constexpr std::uint32_t kLargestChunk = 16u * 1024u * 1024u;

} // namespace

ViStatus vxi11::statusForDeviceError(std::int32_t error) {
    switch (error) {
    case 0:
        return VI_SUCCESS;
    case 8:
        return VI_ERROR_NSUP_OPER;
    case 9:
        return VI_ERROR_ALLOC;
    case 11:
        return VI_ERROR_RSRC_LOCKED;
    case 15:
        return VI_ERROR_TMO;
    case 23:
        return VI_ERROR_ABORT;
    default: // syntax, invalid link, parameter, channel, I/O errors
        return VI_ERROR_IO;
    }
}

// While a link is being created, these codes mean that the named device cannot be reached, so they
// become "not found" instead of an I/O error. The others keep their general meaning: 11 is still
// VI_ERROR_RSRC_LOCKED.
ViStatus vxi11::statusForLinkError(std::int32_t error) {
    switch (error) {
    case 0:
        return VI_SUCCESS;
    case 1:  // syntax error
    case 3:  // device not accessible
    case 5:  // parameter error
    case 21: // invalid address
        return VI_ERROR_RSRC_NFOUND;
    default:
        return statusForDeviceError(error);
    }
}

// Returns the outcome of the RPC only; the device's own error is still unread in results. With a
// 2000 ms time-out the device is told about 2000 while this side waits 2030, so the device's
// answer, with any partial data, can still arrive. A time-out does not set lost_, so the session
// stays usable.
ViStatus Vxi11Session::call(std::uint32_t procedure, const std::vector<std::uint8_t>& args,
                            Deadline deadline, XdrReader* results) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    ViStatus st = core_.call(vxi11::kCoreProgram, vxi11::kCoreVersion, procedure, args,
                             deadline.extendedBy(kServerGrace), results);
    if (st == VI_ERROR_CONN_LOST)
        lost_ = true;
    return st;
}

ViStatus Vxi11Session::open(std::uint16_t portmapperPort, bool exclusive, Deadline deadline) {
    // Ask the portmapper for the core channel's TCP port.
    std::uint32_t corePort = 0;
    {
        // Used for this one lookup and confined to the block; the session itself talks through
        // core_.
        RpcClient portmapper;
        ViStatus st = portmapper.connect(name().host, portmapperPort, deadline);
        if (st != VI_SUCCESS)
            return st == VI_ERROR_TMO ? st : VI_ERROR_RSRC_NFOUND;
        XdrWriter args;
        args.putUint32(vxi11::kCoreProgram);
        args.putUint32(vxi11::kCoreVersion);
        args.putUint32(vxi11::kIpProtoTcp);
        // The port field of the portmapper's mapping record, which a GETPORT query does not use.
        args.putUint32(0);
        XdrReader r;
        st = portmapper.call(vxi11::kPortmapProgram, vxi11::kPortmapVersion, vxi11::kPortmapGetPort,
                             args.bytes(), deadline, &r);
        if (st != VI_SUCCESS)
            return st == VI_ERROR_TMO ? st : VI_ERROR_RSRC_NFOUND;
        corePort = r.getUint32();
        // The port is a 32-bit number on the wire. The range check must come before the cast
        // below, which would turn 65537 into port 1.
        if (!r.ok() || corePort == 0 || corePort > 65535)
            return VI_ERROR_RSRC_NFOUND; // no VXI-11 server registered there
    }

    ViStatus st = core_.connect(name().host, static_cast<std::uint16_t>(corePort), deadline);
    if (st != VI_SUCCESS)
        return st == VI_ERROR_TMO ? st : VI_ERROR_RSRC_NFOUND;

    XdrWriter args;
    // The mask keeps the id non-negative as a signed XDR integer.
    args.putInt32(static_cast<std::int32_t>(::getpid() & 0x7FFFFFFF)); // clientId
    args.putBool(exclusive);                                           // lockDevice
    args.putUint32(deadline.remainingMs());                            // lock_timeout
    args.putString(name().device);
    XdrReader r;
    st = call(vxi11::kCreateLink, args.bytes(), deadline, &r);
    if (st != VI_SUCCESS) {
        core_.close();
        // A connection that breaks during link creation is reported as a missing resource, as the
        // session never came into being.
        return st == VI_ERROR_TMO ? st : (st == VI_ERROR_CONN_LOST ? VI_ERROR_RSRC_NFOUND : st);
    }
    std::int32_t error = r.getInt32();
    std::int32_t link = r.getInt32();
    // Has to be read even so, because it moves the reader on to maxRecvSize.
    r.getUint32(); // abortPort: the abort channel is not used
    std::uint32_t maxRecv = r.getUint32();
    if (!r.ok()) {
        core_.close();
        return VI_ERROR_IO;
    }
    if (error != 0) {
        core_.close();
        return vxi11::statusForLinkError(error);
    }
    // Stored only once the device has granted the link, so that close does not try to destroy one
    // that was refused.
    link_ = link;
    linked_ = true;
    maxRecvSize_ = maxRecv;
    return VI_SUCCESS;
}

void Vxi11Session::close() {
    if (linked_ && !lost_ && core_.isOpen()) {
        XdrWriter args;
        args.putInt32(link_);
        XdrReader r;
        // Closing waits at most a second: a time-out of 5000 ms or an infinite one is cut to 1000,
        // while 200 stays 200.
        std::uint32_t tmo = std::min<std::uint32_t>(attributes().timeoutMs, 1000);
        // The outcome is ignored, as the connection is closed next in any case.
        core_.call(vxi11::kCoreProgram, vxi11::kCoreVersion, vxi11::kDestroyLink, args.bytes(),
                   Deadline::after(tmo), &r);
    }
    linked_ = false;
    core_.close();
}

ViStatus Vxi11Session::write(const ViByte* buf, ViUInt32 count, ViUInt32* returned) {
    *returned = 0;
    if (lost_)
        return VI_ERROR_CONN_LOST;
    const SessionAttributes a = attributes();
    const Deadline deadline = Deadline::after(a.timeoutMs);
    // A maxRecvSize below 4 is taken as no useful answer. With 1024, a 2500-byte message goes out
    // as 1024, 1024 and 452 bytes, and only the last carries the END flag.
    std::uint32_t chunk =
        maxRecvSize_ >= 4 ? std::min(maxRecvSize_, kLargestChunk) : kFallbackChunk;

    std::size_t done = 0;
    // The body runs at least once, so a write of 0 bytes still sends an empty request, with END if
    // enabled.
    do {
        std::size_t size = std::min<std::size_t>(chunk, count - done);
        const bool last = done + size == count;
        XdrWriter& args = args_; // its memory is kept from call to call
        args.clear();
        args.putInt32(link_);
        args.putUint32(deadline.remainingMs()); // io_timeout
        args.putUint32(0);                      // lock_timeout
        args.putUint32(last && a.sendEndEnabled ? vxi11::kFlagEnd : 0);
        args.putOpaque(buf + done, size);
        XdrReader r;
        ViStatus st = call(vxi11::kDeviceWrite, args.bytes(), deadline, &r);
        if (st != VI_SUCCESS)
            return st;
        std::int32_t error = r.getInt32();
        std::uint32_t accepted = r.getUint32();
        if (!r.ok())
            return VI_ERROR_IO;
        // Clamped so that done cannot run past count, which would make count - done wrap around.
        if (accepted > size)
            accepted = static_cast<std::uint32_t>(size);
        done += accepted;
        *returned = static_cast<ViUInt32>(done);
        if (error != 0)
            return vxi11::statusForDeviceError(error);
        // A partly accepted chunk is not an error: the next turn sends the remainder from buf +
        // done, as long as there is time.
        if (accepted < size && deadline.passed())
            return VI_ERROR_TMO;
    } while (done < count);
    return VI_SUCCESS;
}

ViStatus Vxi11Session::read(ViByte* buf, ViUInt32 count, ViUInt32* returned) {
    *returned = 0;
    if (lost_)
        return VI_ERROR_CONN_LOST;
    const SessionAttributes a = attributes();
    const Deadline deadline = Deadline::after(a.timeoutMs);
    std::size_t got = 0;
    for (;;) {
        // Matters for a count of 0, which returns without asking the device; a buffer filled later
        // is caught at the end of the loop.
        if (got == count)
            return VI_SUCCESS_MAX_CNT;
        XdrWriter& args = args_; // its memory is kept from call to call
        args.clear();
        args.putInt32(link_);
        // requestSize: what is left of the caller's buffer, at most what one
        // reply record may carry; a longer reply comes in further reads.
        args.putUint32(static_cast<std::uint32_t>(
            std::min<std::size_t>(count - got, RecordAssembler::kMaxRequest)));
        args.putUint32(deadline.remainingMs()); // io_timeout
        args.putUint32(0);                      // lock_timeout
        args.putUint32(a.termCharEnabled ? vxi11::kFlagTermCharSet : 0);
        args.putUint32(a.termChar); // termChar, as an XDR char
        XdrReader r;
        ViStatus st = call(vxi11::kDeviceRead, args.bytes(), deadline, &r);
        if (st != VI_SUCCESS)
            return st;
        std::int32_t error = r.getInt32();
        std::uint32_t reason = r.getUint32();
        std::size_t size = 0;
        const std::uint8_t* data = r.getOpaque(&size);
        if (!r.ok())
            return VI_ERROR_IO;
        // Must precede the copy, or an oversized reply would be written past the caller's buffer.
        if (size > count - got)
            return VI_ERROR_IO; // more than was asked for: the stream cannot be trusted
        std::memcpy(buf + got, data, size);
        got += size;
        *returned = static_cast<ViUInt32>(got);
        // Checked after the copy, so data that came along with an error, such as a device
        // time-out, is kept and counted in *returned.
        if (error != 0)
            return vxi11::statusForDeviceError(error);
        // The order decides when several reasons apply: term character first, then END, then a
        // full buffer. With END suppressed, the loop reads on past it.
        if ((reason & vxi11::kReasonTermChar) != 0 && a.termCharEnabled)
            return VI_SUCCESS_TERM_CHAR;
        if ((reason & vxi11::kReasonEnd) != 0 && !a.suppressEndEnabled)
            return VI_SUCCESS;
        if (got == count)
            return VI_SUCCESS_MAX_CNT;
        if (deadline.passed())
            return VI_ERROR_TMO;
    }
}

// Sends the parameters common to the simple calls and checks the error number. On success, results
// stands just behind that number, where readStatusByte goes on reading.
ViStatus Vxi11Session::genericCall(std::uint32_t procedure, XdrReader* results) {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    const Deadline deadline = Deadline::after(attributes().timeoutMs);
    XdrWriter& args = args_; // its memory is kept from call to call
    args.clear();
    args.putInt32(link_);
    // These calls take flags, lock_timeout, io_timeout in this order, whereas read and write send
    // io_timeout first.
    args.putUint32(0);                      // flags
    args.putUint32(0);                      // lock_timeout
    args.putUint32(deadline.remainingMs()); // io_timeout
    ViStatus st = call(procedure, args.bytes(), deadline, results);
    if (st != VI_SUCCESS)
        return st;
    std::int32_t error = results->getInt32();
    if (!results->ok())
        return VI_ERROR_IO;
    return vxi11::statusForDeviceError(error);
}

ViStatus Vxi11Session::readStatusByte(ViUInt16* status) {
    XdrReader r;
    ViStatus st = genericCall(vxi11::kDeviceReadStb, &r);
    if (st != VI_SUCCESS)
        return st;
    std::uint32_t stb = r.getUint32();
    if (!r.ok())
        return VI_ERROR_IO;
    *status = static_cast<ViUInt16>(stb & 0xFF);
    return VI_SUCCESS;
}

ViStatus Vxi11Session::clear() {
    XdrReader r;
    return genericCall(vxi11::kDeviceClear, &r);
}

ViStatus Vxi11Session::flush(ViUInt16 mask) {
    constexpr ViUInt16 known = VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD |
                               VI_WRITE_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_OUT_BUF |
                               VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
    // The mask is checked before the connection, so a bad mask gives VI_ERROR_INV_MASK even on a
    // lost session.
    if (mask == 0 || (mask & ~known) != 0)
        return VI_ERROR_INV_MASK;
    if (lost_)
        return VI_ERROR_CONN_LOST;
    // Nothing is buffered on this side of the link.
    return VI_SUCCESS;
}

} // namespace lanvisa
