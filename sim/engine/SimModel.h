/*
 * Holds a simulator's options, faults and running flag as public data.
 */
#pragma once
#include "sim/engine/SimInstrument.h"
class SimModel {
public:
    explicit SimModel(SimOptions options) : options_(std::move(options)) {}
    SimOptions options_;
    SimFaults faults_;
    bool running_ = false;
};
