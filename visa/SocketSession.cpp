#include "SocketSession.h"

#include "AsciiText.h"

#include <algorithm>
#include <cstring>

namespace lanvisa {

namespace {

// The first byte in [p, p + n) that ends a read, or n.
std::size_t findEnd(const ViByte* p, std::size_t n, int termChar, bool lineFeedEnds) {
    const void* t = termChar >= 0 ? std::memchr(p, termChar, n) : nullptr;
    std::size_t at = t != nullptr ? static_cast<std::size_t>(static_cast<const ViByte*>(t) - p) : n;
    if (lineFeedEnds && termChar != '\n') {
        const void* lf = std::memchr(p, '\n', at);
        if (lf != nullptr)
            at = static_cast<std::size_t>(static_cast<const ViByte*>(lf) - p);
    }
    return at;
}

} // namespace

ViStatus SocketSession::open(Deadline deadline) {
    return socket_.connect(name().host, name().port, deadline);
}

void SocketSession::close() {
    socket_.close();
    buffer_.clear();
    start_ = 0;
}

std::size_t SocketSession::dropAvailable() {
    if (peerClosed_ || !socket_.isOpen())
        return 0;
    ViByte chunk[16384];
    std::size_t taken = 0;
    while (taken < kMaxDrain) {
        bool closed = false;
        std::size_t n = socket_.receiveAvailable(chunk, sizeof chunk, &closed);
        taken += n;
        if (closed) {
            peerClosed_ = true;
            break;
        }
        if (n < sizeof chunk)
            break;
    }
    return taken;
}

ViStatus SocketSession::read(ViByte* buf, ViUInt32 count, ViUInt32* returned) {
    *returned = 0;
    if (lost_ && buffered() == 0)
        return VI_ERROR_CONN_LOST;
    const SessionAttributes a = attributes();
    const int termChar = a.termCharEnabled ? a.termChar : -1;
    const bool lineFeedEnds = !a.suppressEndEnabled;
    const Deadline deadline = Deadline::after(a.timeoutMs);
    auto endStatus = [&](ViByte last) {
        return termChar >= 0 && last == termChar ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS;
    };

    std::size_t got = 0;
    // First what is already buffered.
    if (buffered() > 0) {
        std::size_t n = std::min<std::size_t>(buffered(), count);
        std::size_t end = findEnd(buffer_.data() + start_, n, termChar, lineFeedEnds);
        std::size_t take = end < n ? end + 1 : n;
        std::memcpy(buf, buffer_.data() + start_, take);
        start_ += take;
        if (start_ == buffer_.size()) {
            buffer_.clear();
            start_ = 0;
        }
        got = take;
        *returned = static_cast<ViUInt32>(got);
        if (end < n)
            return endStatus(buf[got - 1]);
        if (got == count)
            return VI_SUCCESS_MAX_CNT;
    }
    if (count == 0)
        return VI_SUCCESS_MAX_CNT;
    if (peerClosed_ || lost_) {
        lost_ = true;
        return VI_ERROR_CONN_LOST;
    }

    // Then straight from the socket into the caller's buffer; whatever
    // follows the end of the message goes back into the buffer.
    bool first = true;
    for (;;) {
        std::size_t n = 0;
        // The first wait starts right after the deadline was made: all of the
        // time-out is left (-1 for an infinite one).
        int leftMs = TcpSocket::kUnknown;
        if (first)
            leftMs = a.timeoutMs == 0xFFFFFFFFu
                         ? -1
                         : static_cast<int>(std::min<ViUInt32>(a.timeoutMs, 0x7FFFFFFFu));
        first = false;
        ViStatus st = socket_.receiveSome(buf + got, count - got, deadline, &n, leftMs);
        if (st == VI_ERROR_TMO)
            return VI_ERROR_TMO;
        if (st != VI_SUCCESS) {
            lost_ = true;
            peerClosed_ = true;
            return VI_ERROR_CONN_LOST;
        }
        std::size_t end = findEnd(buf + got, n, termChar, lineFeedEnds);
        if (end < n) {
            buffer_.assign(buf + got + end + 1, buf + got + n);
            start_ = 0;
            got += end + 1;
            *returned = static_cast<ViUInt32>(got);
            return endStatus(buf[got - 1]);
        }
        got += n;
        *returned = static_cast<ViUInt32>(got);
        if (got == count)
            return VI_SUCCESS_MAX_CNT;
    }
}

ViStatus SocketSession::write(const ViByte* buf, ViUInt32 count, ViUInt32* returned) {
    *returned = 0;
    if (lost_)
        return VI_ERROR_CONN_LOST;
    const SessionAttributes a = attributes();
    // What is there before the message goes out was sent unasked: it is
    // dropped and counted. A peer that has hung up is noticed here too.
    std::size_t stale = buffered() + dropAvailable();
    if (stale > 0) {
        buffer_.clear();
        start_ = 0;
        staleBytes_.fetch_add(stale, std::memory_order_relaxed);
    }
    if (peerClosed_) {
        lost_ = true;
        return VI_ERROR_CONN_LOST;
    }
    const bool addLineFeed = a.sendEndEnabled && (count == 0 || buf[count - 1] != '\n');
    std::size_t sent = 0;
    ViStatus st = VI_SUCCESS;
    if (addLineFeed) {
        std::vector<ViByte> message(buf, buf + count);
        message.push_back('\n');
        st = socket_.sendAllWithin(message.data(), message.size(), a.timeoutMs, &sent);
    } else {
        st = socket_.sendAllWithin(buf, count, a.timeoutMs, &sent);
    }
    *returned = static_cast<ViUInt32>(std::min<std::size_t>(sent, count));
    if (st == VI_ERROR_TMO)
        return st; // the instrument stopped taking data; *returned tells how far it got
    if (st != VI_SUCCESS) {
        lost_ = true;
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

ViStatus SocketSession::clear() {
    if (lost_)
        return VI_ERROR_CONN_LOST;
    buffer_.clear();
    start_ = 0;
    dropAvailable();
    if (peerClosed_) {
        lost_ = true;
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

ViStatus SocketSession::readStatusByte(ViUInt16* status) {
    // A raw socket has no service request line: ask the instrument.
    static const ViByte query[] = "*STB?\n";
    ViUInt32 n = 0;
    ViStatus st = write(query, sizeof query - 1, &n);
    if (st < VI_SUCCESS)
        return st;
    ViByte reply[64];
    st = read(reply, sizeof reply - 1, &n);
    if (st < VI_SUCCESS)
        return st;
    // A decimal number, optionally signed, then line ends or blanks.
    std::size_t i = 0;
    while (i < n && ascii::isSpace(static_cast<char>(reply[i])))
        ++i;
    if (i < n && reply[i] == '+')
        ++i;
    std::size_t digits = 0;
    unsigned v = 0;
    for (; i < n && ascii::isDigit(static_cast<char>(reply[i])) && v <= 255; ++i, ++digits)
        v = v * 10 + static_cast<unsigned>(reply[i] - '0');
    while (i < n && (reply[i] == '\n' || reply[i] == '\r' || reply[i] == ' '))
        ++i;
    if (digits == 0 || i != n || v > 255)
        return VI_ERROR_IO;
    *status = static_cast<ViUInt16>(v);
    return VI_SUCCESS;
}

ViStatus SocketSession::flush(ViUInt16 mask) {
    constexpr ViUInt16 known = VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD |
                               VI_WRITE_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_OUT_BUF |
                               VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
    if (mask == 0 || (mask & ~known) != 0)
        return VI_ERROR_INV_MASK;
    if ((mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) != 0) {
        buffer_.clear();
        start_ = 0;
    }
    if ((mask & (VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) != 0) {
        buffer_.clear();
        start_ = 0;
        dropAvailable();
    }
    // Writes are never held back, so there is nothing to flush on that side.
    return lost_ ? VI_ERROR_CONN_LOST : VI_SUCCESS;
}

} // namespace lanvisa
