#include "sim/net/SharedInstrument.h"

namespace kvxsim {

SharedInstrument::SharedInstrument(SimOptions options) : instrument_(std::move(options)) {}

bool SharedInstrument::OpenLog(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (!file)
        return false;
    std::lock_guard lock(mutex_);
    log_.reset(file);
    return true;
}

std::optional<std::string> SharedInstrument::Execute(std::string_view message) {
    std::lock_guard lock(mutex_);
    if (log_) {
        std::fwrite(message.data(), 1, message.size(), log_.get());
        std::fputc('\n', log_.get());
        std::fflush(log_.get());
    }
    return instrument_.Execute(message);
}

SharedInstrument::Outcome SharedInstrument::Execute(std::string_view message, const Sink& sink) {
    std::lock_guard lock(mutex_);
    if (log_) {
        std::fwrite(message.data(), 1, message.size(), log_.get());
        std::fputc('\n', log_.get());
        std::fflush(log_.get());
    }
    const SimFaults& before = instrument_.Faults();
    bool mayGoOut = before.replyDelayMs == 0 && !before.hangQueries && !before.headerDelays;
    Outcome outcome;
    outcome.reply = instrument_.Execute(
        message, [&sink, mayGoOut](std::string& piece) { sink(piece, mayGoOut); });
    outcome.faults = instrument_.Faults();
    if (outcome.reply.responded) {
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
