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
// - After a lost connection every call fails at once with
//   VI_ERROR_CONN_LOST and touches the wire no more.
#ifndef KVX7720_DRIVERSESSION_H
#define KVX7720_DRIVERSESSION_H

#include "visa/visa.h"

#include <mutex>
#include <string>
#include <string_view>

namespace kvx7720 {

class CDriverSession {
public:
    CDriverSession(ViSession vi, bool socket) : vi_(vi), socket_(socket) {}

    ViSession Vi() const { return vi_; }

    // Serialises the exchanges of threads sharing this session.
    std::mutex& Mutex() { return mutex_; }

    bool errorQueryDetect = false;
    ViInt32 timeoutMs = 0;

    bool Lost() const { return lost_; }

    // Sends `text` (without terminator) and, when `detect`, the event-status
    // query after it in the same write; reads and checks the register.
    ViStatus Command(std::string_view text, bool detect);

    // Sends the query `text`, with the event-status query when `detect`, and
    // gives the reply in `data` with the line feed that ended it.
    // KVX7720_INSTR_ERROR_DETECTED still fills `data` when a reply came.
    ViStatus Query(std::string_view text, bool detect, std::string* data, bool* gotData);

    // The status byte: viReadSTB, or "*STB?" where the library has no
    // out-of-band read. On a raw socket the driver asks "*STB?" itself so
    // that the fence rule covers it too.
    ViStatus ReadStatusByte(ViUInt16* stb);

private:
    ViStatus Send(std::string_view message);
    // Reads one whole reply message (to END or the term character).
    ViStatus ReadMessage(std::string* reply);
    ViStatus Resync();
    // Notes what a failing VISA status means for the session.
    ViStatus Failed(ViStatus status);
    // Splits "data;esr" and checks the register's error bits.
    ViStatus CheckEventStatus(std::string_view reply, std::string* data, bool* gotData);

    ViSession vi_;
    bool socket_;
    std::mutex mutex_;
    bool lost_ = false;
    bool outOfStep_ = false;
    int fenceCount_ = 0;
};

} // namespace kvx7720

#endif
