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
//     ";"-separated unit is the register ("SIN;0"), and a reply without ";"
//     is the register alone (the query itself was refused).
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
#include <mutex>
#include <string>
#include <string_view>

namespace kvx7720 {

class CDriverSession {
public:
    enum class Transport { Socket, Vxi11, Other };

    CDriverSession(ViSession vi, Transport transport) : vi_(vi), transport_(transport) {}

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

    // Sends the query `text`, with the event-status query when `detect`, and
    // gives the reply in `data` with the line feed that ended it, at most
    // `limit` characters of it; `*truncated` tells that the reply was longer
    // and its rest was dropped. KVX7720_INSTR_ERROR_DETECTED still fills
    // `data` when a reply came.
    ViStatus Query(std::string_view text, bool detect, size_t limit, std::string* data,
                   bool* gotData, bool* truncated);

    // The status byte: viReadSTB, or "*STB?" where the library has no
    // out-of-band read. On a raw socket the driver asks "*STB?" itself so
    // that the fence rule covers it too.
    ViStatus ReadStatusByte(ViUInt16* stb);

    // A reply message as read: its first bytes and, when it was longer than
    // it may keep, its last ones.
    struct Reply {
        std::string head;
        std::string tail;
        bool overflow = false;
    };

private:
    class CCall;

    ViStatus Send(std::string_view message);
    // Reads one whole reply message (to END or the term character), keeping
    // at most `limit` bytes of it.
    ViStatus ReadMessage(size_t limit, Reply* reply);
    ViStatus Resync();
    // Before each VISA transfer: fails with VI_ERROR_TMO once the call's
    // deadline has passed, else narrows the library's time-out to what is
    // left of it.
    ViStatus Arm();
    // Notes what a failing VISA status means for the session.
    ViStatus Failed(ViStatus status);
    // Splits "data;esr" and checks the register's error bits.
    ViStatus CheckEventStatus(const Reply& reply, std::string* data, bool* gotData,
                              bool* truncated);

    ViSession vi_;
    Transport transport_;
    std::mutex mutex_;
    ViInt32 timeoutMs_ = 0;
    // What the VISA session's time-out is set to now.
    ViInt32 attributeMs_ = 0;
    // The running call's deadline.
    std::chrono::steady_clock::time_point deadline_;
    int callDepth_ = 0;
    bool lost_ = false;
    bool outOfStep_ = false;
    bool clearPending_ = false;
    int fenceCount_ = 0;
};

} // namespace kvx7720

#endif
