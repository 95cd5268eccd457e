// One instrument session of the driver: the VISA session and what the driver
// keeps about it, and the message exchange with the instrument.
//
// Message rules:
// - A command is its text (trailing white space removed), a blank and the
//   parameter, ended by a line feed.
// - With error detection on, the event-status query rides in the same write,
//   so a checked command or query costs one round trip:
//   - a command goes out as "VOLT 1.5\n*ESR?\n", two program messages in
//     one write: an instrument stops parsing a message at a command error
//     (an unknown header, a malformed parameter), so an "*ESR?" inside the
//     command's own message would go unanswered exactly when it matters;
//   - a query goes out as "SOUR:FUNC?;*ESR?\n", one message, because a second
//     message would discard the unread reply on VXI-11; the reply's last
//     ";"-separated unit is the register ("SIN;0"). A reply without ";" is
//     the register alone: with an error bit set it is the instrument's
//     refusal of the query, else it is no answer to it.
// - A checked query's reply must prove that it is the query's own: one
//   message (no line feed inside), a data part and a well-formed register.
//   Anything else is refused with KVX7720_ERROR_INV_RESPONSE, and so is a
//   reply that the driver's caller cannot parse (MarkOutOfStep); either way
//   the session is out of step and the next exchange is fenced. A refusal by
//   the instrument (the register alone, error bits set) fences the next
//   exchange too, since a stray line from the instrument looks the same.
// - Bytes the instrument sent unasked, which the VISA library (liblanvisa
//   over a raw socket) discarded before a write, mean that the instrument is
//   out of step with its queries: the exchange whose write found them is
//   refused in the same way. Other VISA libraries are not asked.
//   Errors shown by the register (command, execution, device-dependent,
//   query) give KVX7720_INSTR_ERROR_DETECTED; the error queue is untouched.
// - After a time-out the session is out of step: a late reply may still
//   arrive. Before its next exchange the driver sends the fence
//   "*OPC?;*OPC?;*OPC?" and discards every reply message up to the fence's
//   own "1;1;1", so a late reply is never taken for a later answer. Each
//   further fence has one "*OPC?" more (three to seven, then three again),
//   so that a late reply to a fence is not taken for the next fence's. A
//   reply that is not what the exchange expects puts the session out of
//   step too.
// - Over VXI-11 a time-out is followed by a device clear before the fence,
//   so that the instrument drops the late reply instead of reporting the
//   fence as an interrupted query.
// - After a lost connection every call fails at once with
//   VI_ERROR_CONN_LOST and touches the wire no more.
//
// Bounds of a call:
// - One deadline, the session's time-out, covers all the reads and writes of
//   a call and its resynchronisation: before each VISA transfer the library's
//   time-out is narrowed to what is left of it, and restored when the call
//   ends. An instrument that streams without end therefore costs one
//   time-out, never more.
// - A reply keeps at most its limit (the caller's buffer) and a short tail;
//   the rest is read to the end of the message and dropped.
#ifndef KVX7720_DRIVERSESSION_H
#define KVX7720_DRIVERSESSION_H

#include "visa/visa.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kvx7720 {

class CDriverSession {
public:
    enum class Transport { Socket, Vxi11, Other };

    CDriverSession(ViSession vi, Transport transport)
        : vi_(vi), transport_(transport), staleCounted_(transport == Transport::Socket) {}

    ViSession Vi() const { return vi_; }

    // Serialises the exchanges of threads sharing this session.
    std::mutex& Mutex() { return mutex_; }

    bool errorQueryDetect = false;

    ViInt32 TimeoutMs() const { return timeoutMs_; }
    // Records the time-out that the VISA session was just given.
    void TimeoutSet(ViInt32 ms) {
        timeoutMs_ = ms;
        attributeMs_ = ms;
    }

    bool Lost() const { return lost_; }

    // Sends `text` (without terminator) and, when `detect`, the event-status
    // query after it in the same write; reads and checks the register.
    ViStatus Command(std::string_view text, bool detect);
    // The same for `text`, a blank and `parameter`, put together once.
    ViStatus Command(std::string_view text, std::string_view parameter, bool detect);

    // Sends the query `text`, with the event-status query when `detect`, and
    // reads the reply straight into buffer[0, capacity): its data part with
    // the line feed that ended it, `*length` bytes of it; `*truncated` tells
    // that the data was longer and its rest was dropped. With `detect` the
    // register is split off the reply's tail in place. No terminating zero
    // is written. KVX7720_INSTR_ERROR_DETECTED still fills the buffer when
    // data came (`*gotData`); on other failures its content is undefined.
    ViStatus Query(std::string_view text, bool detect, char* buffer, size_t capacity,
                   size_t* length, bool* gotData, bool* truncated);

    // The caller found the reply of the last exchange unusable: the next
    // exchange is fenced first.
    void MarkOutOfStep() { outOfStep_ = true; }

    // The status byte: viReadSTB, or "*STB?" where the library has no
    // out-of-band read. On a raw socket the driver asks "*STB?" itself so
    // that the fence rule covers it too.
    ViStatus ReadStatusByte(ViUInt16* stb);

    // What a reply message left beyond the buffer it was read into: its last
    // bytes, and how many bytes between those and the buffer were dropped.
    struct Spill {
        std::string tail;
        uint64_t dropped = 0;
        // The library ended the message at the term character (a line feed
        // on a raw socket), so that none is inside it.
        bool atTermChar = false;
        bool Empty() const { return tail.empty() && dropped == 0; }
    };

private:
    class CCall;

    // Sends one message; `own` is false for the fence, whose write may find
    // the stale bytes it is there to get past.
    ViStatus Send(std::string_view message, bool own = true);
    // Reads one whole reply message (to END or the term character) into
    // buffer[0, capacity), `*length` bytes; the rest goes to `spill`.
    ViStatus ReadMessage(char* buffer, size_t capacity, size_t* length, Spill* spill);
    ViStatus Resync();
    // Before each VISA transfer: fails with VI_ERROR_TMO once the call's
    // deadline has passed, else narrows the library's time-out to what is
    // left of it.
    ViStatus Arm();
    // Notes what a failing VISA status means for the session.
    ViStatus Failed(ViStatus status);
    // Splits "data;esr" in place and checks the register's error bits.
    ViStatus CheckEventStatus(char* buffer, size_t capacity, size_t* length, const Spill& spill,
                              bool* gotData, bool* truncated);
    // Whether the VISA library discarded unasked bytes since the last look.
    bool FoundStaleBytes();

    ViSession vi_;
    Transport transport_;
    std::mutex mutex_;
    ViInt32 timeoutMs_ = 0;
    // What the VISA session's time-out is set to now.
    ViInt32 attributeMs_ = 0;
    // The running call's deadline, on the coarse monotonic clock: it costs a
    // fraction of the exact one, and its few milliseconds of grain are far
    // below the slack that narrowing allows for.
    std::chrono::nanoseconds deadline_{0};
    int callDepth_ = 0;
    bool lost_ = false;
    bool outOfStep_ = false;
    bool clearPending_ = false;
    int fenceCount_ = 0;
    // The first transfer of a call needs no clock: the call's deadline was
    // made just before it, with all of the time-out left.
    bool freshCall_ = false;
    // Whether the library counts discarded stale bytes, and their count.
    bool staleCounted_;
    uint64_t staleBytes_ = 0;
};

} // namespace kvx7720

#endif
