// An instrument for frame and panel tests: the null instrument's answers,
// a log of the calls the tests look at, and failures scripted per operation
// (the status is stored and InstrumentError raised, as a live instrument
// does). The log outlives the instrument, so tests can see its deletion.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instrument/Instrument.h"

class CCallLogInstrument : public CInstrument {
public:
    explicit CCallLogInstrument(std::shared_ptr<std::vector<std::string>> sharedLog = nullptr)
        : log(sharedLog ? std::move(sharedLog) : std::make_shared<std::vector<std::string>>()) {}
    ~CCallLogInstrument() override {
        if (onDelete)
            onDelete();
        log->push_back("~instrument");
    }

    std::shared_ptr<std::vector<std::string>> log;
    // Operation name -> status it fails with.
    std::map<std::string, int32_t> failures;
    std::function<void()> onDelete;
    // What ErrorMessage answers for statuses other than the two special ones.
    const char* driverMessage = "driver message";

    void Reset() override { Call("Reset"); }
    void Abort() override { Call("Abort"); }
    const char* SelfTest(int32_t* result) override {
        Call("SelfTest");
        return CInstrument::SelfTest(result);
    }
    void GetOutput2State(OnOff* state) override {
        Call("GetOutput2State");
        (void)state;
    }
    const char* ErrorQuery(int32_t* code) override {
        log->push_back("ErrorQuery");
        return CInstrument::ErrorQuery(code);
    }
    const char* ErrorMessage(int32_t) override { return driverMessage; }
    void GetFunction(FunctionCode* code) override {
        Call("GetFunction");
        (void)code;
    }
    const char* GetDriverRevision() override {
        Call("GetDriverRevision");
        return CInstrument::GetDriverRevision();
    }
    const char* GetFirmwareRevision() override {
        Call("GetFirmwareRevision");
        return CInstrument::GetFirmwareRevision();
    }

    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& entry : *log)
            n += entry == name;
        return n;
    }

private:
    void Call(const std::string& name) {
        log->push_back(name);
        if (auto it = failures.find(name); it != failures.end()) {
            lastStatus = it->second;
            throw InstrumentError();
        }
    }
};
