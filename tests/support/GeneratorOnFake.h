// A live instrument over the scripted driver fake whose generator stops when
// it is aborted and runs once it is started, as the real one does: the
// operation condition the fake answers follows Abort and Initiate.
#pragma once

#include <string>

#include "support/FakeDriver.h"

inline constexpr double kRunning = 256; // bit 8 of the operation condition
inline const std::string kCondition = "STAT:OPER:COND?";

class GeneratorOnFake : public CLiveInstrument {
public:
    GeneratorOnFake(FakeDriver& f, const FunctionCode& functionCode, CCallWaiter& waiter)
        : CLiveInstrument(FakeDriver::kSession, f.Binding(), f.Visa(), functionCode, waiter),
          fake(f) {}
    void Abort() override {
        CLiveInstrument::Abort();
        fake.Answer(kCondition, 0.0);
    }
    void Initiate() override {
        CLiveInstrument::Initiate();
        fake.Answer(kCondition, kRunning);
    }
    FakeDriver& fake;
};
