#include "sim/engine/SimInstrument.h"
#include "sim/engine/SimModel.h"

SimInstrument::SimInstrument(SimOptions options)
    : model_(std::make_unique<SimModel>(std::move(options))) {}

SimInstrument::~SimInstrument() = default;

std::optional<std::string> SimInstrument::Execute(std::string_view message) {
    if (message.find('?') == std::string_view::npos)
        return std::nullopt;
    return "ZORVANTIX,Q7720," + model_->options_.serial + "," + model_->options_.firmware;
}

SimFaults& SimInstrument::Faults() { return model_->faults_; }
uint8_t SimInstrument::StatusByte() { return 0; }
void SimInstrument::DeviceClear() {}
std::string SimInstrument::StateText() { return "running=0"; }
bool SimInstrument::Running() const { return model_->running_; }
