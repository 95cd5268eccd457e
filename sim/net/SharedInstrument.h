// The one simulated instrument that every client of every front end talks
// to, as they would to one real instrument: each call is serialised, and each
// program message is written to the optional command log, one line each, with
// every byte that is not printable ASCII (and the backslash) written as
// \xHH (\\), so that what a client sends can never pass as a line of its own
// or reach a terminal as a control sequence. The log stops, saying so in a
// last line, once the file would grow past its bound.
#pragma once

#include "sim/engine/SimInstrument.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kvxsim {

class SharedInstrument {
public:
    explicit SharedInstrument(SimOptions options);

    // Opens (appends to) the command log, which stops once the file would
    // grow beyond maxBytes; false with errno set on failure.
    static constexpr uint64_t kDefaultLogMax = 64u << 20;
    bool OpenLog(const std::string& path, uint64_t maxBytes = kDefaultLogMax);

    std::optional<std::string> Execute(std::string_view message);

    // Receives the response of one message piece by piece (as SimReplySink,
    // free to take the piece's memory); mayGoOut is true when nothing (a
    // delay, the hang fault) holds the response back, so the front end may
    // send it while it is still being produced.
    using Sink = std::function<void(std::string& piece, bool mayGoOut)>;
    struct Outcome {
        SimReply reply;
        SimFaults faults;       // as they are after the message
        bool duplicate = false; // the response is to go out twice
        bool stray = false;     // a stray line "0" is to go out ahead of it
    };
    Outcome Execute(std::string_view message, const Sink& sink);
    SimFaults Faults();
    void SetFaults(const SimFaults& faults);
    // Queues an instrument error; an empty message takes the standard one.
    void QueueError(int code, const std::string& message = {});
    // Message available (0x10) is the front end's to know and comes in.
    uint8_t StatusByte(bool messageAvailable);
    void DeviceClear();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::mutex mutex_;
    SimInstrument instrument_;
    // Writes one message to the log; called under the lock.
    void Log(std::string_view message);

    std::unique_ptr<std::FILE, FileCloser> log_;
    uint64_t logSize_ = 0; // the file's size as this process has written it
    uint64_t logMax_ = kDefaultLogMax;
    long responses_ = 0; // responses so far, for the faults that pick one
};

} // namespace kvxsim
