/*
 * Forwards the public instrument interface to the SimEngine it owns, so users of the header need
 * only a forward declaration of the engine. Messages and state text go through engine calls, while
 * faults, the running flag and the log are reached through the engine's public fields.
 */
#include "sim/engine/SimInstrument.h"

#include "sim/engine/SimEngine.h"

SimInstrument::SimInstrument(SimOptions options)
    : engine_(std::make_unique<SimEngine>(std::move(options))) {}

// Defined here, where SimEngine is complete: unique_ptr cannot delete a type the header only
// declares.
SimInstrument::~SimInstrument() = default;

std::optional<std::string> SimInstrument::Execute(std::string_view message) {
    return engine_->Execute(message);
}

SimReply SimInstrument::Execute(std::string_view message, const SimReplySink& sink) {
    return engine_->Execute(message, sink);
}

bool SimInstrument::KnownHeader(std::string_view text) {
    SimOptions options;
    options.headerDelays.emplace_back(text, 0);
    try {
        // The engine is built only for this test, with a zero delay for the header; an exception
        // from its construction means false.
        SimEngine engine(options);
    } catch (...) {
        return false;
    }
    return true;
}

// The reference points into the engine, so it must not be used after this instrument is destroyed.
SimFaults& SimInstrument::Faults() {
    return engine_->faults;
}

uint8_t SimInstrument::StatusByte(bool messageAvailable) {
    return engine_->status.StatusByte(messageAvailable);
}

void SimInstrument::DeviceClear() {
    // A device clear empties the front end's buffers; the engine keeps no
    // partial message or pending response, and the settings and status
    // registers stay as they are.
}

std::string SimInstrument::StateText() {
    return engine_->StateText();
}

bool SimInstrument::Running() const {
    return engine_->model.running;
}

void SimInstrument::QueueError(int code, std::string_view message) {
    engine_->status.QueueError(code, std::string(message));
}

std::vector<std::string> SimInstrument::Log() const {
    return {engine_->log.begin(), engine_->log.end()};
}

bool SimInstrument::CompanionPresent() const {
    return engine_->options.companionPresent;
}
