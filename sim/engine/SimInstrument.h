// The simulated generator and its companion module, seen through one SCPI
// program-message interface. The network front ends feed complete program
// messages into Execute() and send back what it returns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SimOptions {
    bool companionPresent = true;
    std::string serial = "SIM00001";
    std::string firmware = "A.02.00";
    size_t errorQueueDepth = 30;
    size_t maxMessage = size_t{8} << 20; // the longest program message accepted
    // Extra delays before the response to one header ("FREQ:STAR?", "*IDN?"),
    // in milliseconds; a message waits the longest of the headers it holds.
    std::vector<std::pair<std::string, int>> headerDelays;
};

// What the front ends act on; set by command-line options or SIM commands.
struct SimFaults {
    int replyDelayMs = 0;        // delay before each response is sent
    bool hangQueries = false;    // when true, queries get no response at all (until SIM:HANG 0)
    long dropAfterMessages = -1; // close the connection after this many program messages; -1 never
    bool headerDelays = false; // some header has a delay of its own (--delay-header, SIM:DEL:HEAD)
    long duplicateReply = 0;   // the response with this number (from 1) goes out twice; 0 none
    long strayLine = 0;        // a line "0" goes out unasked just ahead of this response; 0 none
};

class SimEngine;

// Receives a response piece by piece as the engine produces it: the parts of
// a compound response with the ";" between them, never the line feed. The
// sink may take the piece's memory (swap it out) instead of copying it.
using SimReplySink = std::function<void(std::string& piece)>;

// What one program message produced.
struct SimReply {
    bool responded = false; // at least one piece went to the sink
    int delayMs = 0;        // the longest header delay of the message's units
};

class SimInstrument {
public:
    explicit SimInstrument(SimOptions options = {});
    ~SimInstrument();
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // Executes one complete program message (terminator removed). Returns the
    // response message without its line feed, or std::nullopt when there is none.
    std::optional<std::string> Execute(std::string_view message);
    // The same, handing the response to sink as it is produced. A message's
    // whole response is bounded by ReplyLimit: the unit that would pass it
    // gives no response, queues -225 "Out of memory" and ends the message.
    SimReply Execute(std::string_view message, const SimReplySink& sink);

    // The bound of one message's response for a given message bound: the
    // message bound, and never below 8 MiB, which holds the longest single
    // response (a full segment read back, 262144 x 17 bytes) with room to
    // spare.
    static size_t ReplyLimit(size_t maxMessage) { return std::max(size_t{8} << 20, maxMessage); }
    // True when text names a header the instrument knows, as --delay-header
    // takes it ("SOUR:FREQ:STAR?", "OUTP:STAT", "*IDN?").
    static bool KnownHeader(std::string_view text);

    // The fault settings; the front ends act on them (delay each response,
    // withhold responses while hangQueries is set, close the connection after
    // dropAfterMessages messages). The engine only stores them.
    SimFaults& Faults();

    // The status byte for VXI-11 device_readstb and *STB?. Message available
    // (0x10) is the front end's to know: pass it in, and the summary bit
    // 0x40 follows the service-request enable with it.
    uint8_t StatusByte() { return StatusByte(false); }
    uint8_t StatusByte(bool messageAvailable);

    void DeviceClear(); // VXI-11 device_clear / IEEE 488.2 device clear
    // The whole state, as SIM:STATE? answers: one line of key=value pairs
    // joined by ";" in a fixed order (running, function, user, freqmode,
    // frequency, start, stop, ..., errors, delay, hang, drop). Values hold
    // no ";" or "="; lists inside a value (segments, sequences, fsk, errors)
    // are joined by ",".
    std::string StateText();
    bool Running() const;

    // Queues an error on behalf of a front end, e.g. -410 "Query INTERRUPTED"
    // or -420 "Query UNTERMINATED"; an empty message takes the standard one.
    void QueueError(int code, std::string_view message = {});

    // The program messages received (SIM commands left out), oldest first;
    // the most recent 256 are kept, each cut at 256 characters.
    std::vector<std::string> Log() const;
    bool CompanionPresent() const;

    // The default bound of a program message (SimOptions::maxMessage): it
    // takes the largest segment, 262144 points, in the comma format with up
    // to 31 characters a point; a longer one is a command error.
    static constexpr size_t kMaxMessageLength = size_t{8} << 20;

private:
    std::unique_ptr<SimEngine> engine_;
};
