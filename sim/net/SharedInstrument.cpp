/*
 * Puts one mutex around a single simulated instrument, its command log and a response counter, so
 * that calls from several threads run one at a time. Both Execute overloads log the message before
 * running it; the one with a sink also passes the response on in pieces and reports the faults
 * that apply to it. Log takes no lock of its own and relies on its caller to hold mutex_.
 */
#include "sim/net/SharedInstrument.h"

namespace kvxsim {

SharedInstrument::SharedInstrument(SimOptions options) : instrument_(std::move(options)) {}

bool SharedInstrument::OpenLog(const std::string& path, uint64_t maxBytes) {
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (!file)
        return false;
    // The log is appended to, so what the file already holds counts towards the bound.
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::lock_guard lock(mutex_);
    log_.reset(file);
    logSize_ = size > 0 ? static_cast<uint64_t>(size) : 0;
    logMax_ = maxBytes;
    return true;
}

void SharedInstrument::Log(std::string_view message) {
    if (!log_)
        return;
    std::string line;
    line.reserve(message.size() + 1);
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : message) {
        // As unsigned char, a byte of 0x80 or more stays positive, which the kHex index needs. A
        // line feed, 0x0A, splits into 0 and 10 and is logged as \x0A.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            line += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += c;
        } else {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xF];
        }
    }
    line += '\n';
    // The escaped line and its line feed may meet the bound exactly: with logMax_ 100 and logSize_
    // 95, 5 bytes are written, while 6 end the log.
    if (logSize_ + line.size() > logMax_) {
        std::fprintf(log_.get(), "kvx7720-sim: log stopped: it reached its bound of %llu bytes\n",
                     static_cast<unsigned long long>(logMax_));
        std::fflush(log_.get());
        log_.reset();
        return;
    }
    std::fwrite(line.data(), 1, line.size(), log_.get());
    std::fflush(log_.get());
    logSize_ += line.size();
}

std::optional<std::string> SharedInstrument::Execute(std::string_view message) {
    std::lock_guard lock(mutex_);
    Log(message);
    return instrument_.Execute(message);
}

SharedInstrument::Outcome SharedInstrument::Execute(std::string_view message, const Sink& sink) {
    std::lock_guard lock(mutex_);
    Log(message);
    const SimFaults& before = instrument_.Faults();
    // Decided before the message runs, because pieces reach the sink during the run. The sink is
    // called with mutex_ held, so it must not call back into this object.
    bool mayGoOut = before.replyDelayMs == 0 && !before.hangQueries && !before.headerDelays;
    Outcome outcome;
    outcome.reply = instrument_.Execute(
        message, [&sink, mayGoOut](std::string& piece) { sink(piece, mayGoOut); });
    outcome.faults = instrument_.Faults();
    if (outcome.reply.responded) {
        // Only messages that got a response advance the count, whichever client sent them: with
        // duplicateReply at 3, the third response is the one marked.
        ++responses_;
        outcome.duplicate = responses_ == outcome.faults.duplicateReply;
        outcome.stray = responses_ == outcome.faults.strayLine;
    }
    return outcome;
}

SimFaults SharedInstrument::Faults() {
    std::lock_guard lock(mutex_);
    return instrument_.Faults();
}

void SharedInstrument::SetFaults(const SimFaults& faults) {
    std::lock_guard lock(mutex_);
    // Whether headers have delays of their own is the engine's to know.
    bool headerDelays = instrument_.Faults().headerDelays;
    instrument_.Faults() = faults;
    instrument_.Faults().headerDelays = headerDelays;
}

void SharedInstrument::QueueError(int code, const std::string& message) {
    std::lock_guard lock(mutex_);
    instrument_.QueueError(code, message);
}

uint8_t SharedInstrument::StatusByte(bool messageAvailable) {
    std::lock_guard lock(mutex_);
    return instrument_.StatusByte(messageAvailable);
}

void SharedInstrument::DeviceClear() {
    std::lock_guard lock(mutex_);
    instrument_.DeviceClear();
}

} // namespace kvxsim
