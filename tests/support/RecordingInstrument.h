// An instrument for panel tests: it records every operation the panel calls,
// in order, with its arguments ("SetFunction 2 1", "GetVoltage"), answers
// get operations from a table, and fails chosen operations the way a live
// instrument does (stores the status, raises InstrumentError).
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "instrument/Instrument.h"

// Each override turns its call into one line of text and passes it to Record, which logs it and
// decides whether it fails; set operations go through Set and queries through Get. Nothing is
// simulated: after SetVoltage, GetVoltage still answers what `replies` holds for it. The keys of
// `replies` and `failing` are bare operation names without arguments, and a test fills them before
// the panel makes the calls concerned.
class RecordingInstrument : public CInstrument {
public:
    std::vector<std::string> calls;
    // Answers of get operations by name; an operation without one leaves its
    // output as the caller initialised it.
    std::map<std::string, double> replies;
    // Operations that fail, with the status they store.
    std::set<std::string> failing;
    // One status serves every name in `failing`; a test that needs different ones changes it
    // between calls.
    int32_t failStatus = kStatusTimeout;

    // The recorded calls that are set operations or actions (not queries).
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start, so this is a prefix test. Initiate
        // and Abort pass it and count as commands, while Reserved9 has to be excluded by its full
        // name.
        for (const std::string& c : calls)
            if (c.rfind("Get", 0) != 0 && c.rfind("Query", 0) != 0 && c != "Reserved9")
                out.push_back(c);
        return out;
    }

    void Reserved9() override { Record("Reserved9"); }
    void SetArmStartCountInfinite() override { Record("SetArmStartCountInfinite"); }
    void SetArmSweepCountInfinite() override { Record("SetArmSweepCountInfinite"); }
    // The int16_t choice is widened to double on its way through Text and still prints as a whole
    // number, so 2 with flag 1 gives "SetFunction 2 1".
    void SetFunction(int16_t c, int32_t f) override { Set("SetFunction", c, f); }
    void GetFunction(int16_t* c) override { Get("GetFunction", c); }
    // The name must not be null, as a std::string is built from it. It is logged without quotes.
    void SetUserFunction(const char* name, int32_t f) override {
        Record("SetUserFunction " + std::string(name) + " " + std::to_string(f));
    }
    void SetFrequencyMode(int16_t c, int32_t f) override { Set("SetFrequencyMode", c, f); }
    void GetFrequencyMode(int16_t* c) override { Get("GetFrequencyMode", c); }
    void SetFrequency(double v, int32_t f) override { Set("SetFrequency", v, f); }
    void GetFrequency(double* v) override { Get("GetFrequency", v); }
    void SetFrequencyCw(double v, int32_t f) override { Set("SetFrequencyCw", v, f); }
    void SetOutputState(int16_t c, int32_t f) override { Set("SetOutputState", c, f); }
    void GetOutputState(int16_t* c) override { Get("GetOutputState", c); }
    void SetRampPolarity(int16_t c, int32_t f) override { Set("SetRampPolarity", c, f); }
    void GetRampPolarity(int16_t* c) override { Get("GetRampPolarity", c); }
    void SetVoltage(double v, int32_t f) override { Set("SetVoltage", v, f); }
    void GetVoltage(double* v) override { Get("GetVoltage", v); }
    void SetVoltageOffset(double v, int32_t f) override { Set("SetVoltageOffset", v, f); }
    void GetVoltageOffset(double* v) override { Get("GetVoltageOffset", v); }
    void SetVoltageUnit(int16_t c, int32_t f) override { Set("SetVoltageUnit", c, f); }
    void GetVoltageUnit(int16_t* c) override { Get("GetVoltageUnit", c); }
    void Initiate() override { Record("Initiate"); }
    void Abort() override { Record("Abort"); }
    void GetVoltageMax(double* v) override { Get("GetVoltageMax", v); }
    void GetVoltageMin(double* v) override { Get("GetVoltageMin", v); }
    void GetFrequencyMin(double* v) override { Get("GetFrequencyMin", v); }
    void GetFrequencyMax(double* v) override { Get("GetFrequencyMax", v); }
    void GetVoltageOffsetMin(double* v) override { Get("GetVoltageOffsetMin", v); }
    void GetVoltageOffsetMax(double* v) override { Get("GetVoltageOffsetMax", v); }
    void SetOutputImpedance(int16_t c, int32_t f) override { Set("SetOutputImpedance", c, f); }
    void GetOutputImpedance(int16_t* c) override { Get("GetOutputImpedance", c); }
    void SetOutputLoad(int16_t c, int32_t f) override { Set("SetOutputLoad", c, f); }
    void GetOutputLoad(int16_t* c) override { Get("GetOutputLoad", c); }
    // Set takes a single value, so this text is put together here: 1000, 2000 and flag 1 give
    // "SetFskFrequencies 1000 2000 1".
    void SetFskFrequencies(double f1, double f2, int32_t f) override {
        Record("SetFskFrequencies " + Text(f1) + " " + Text(f2) + " " + std::to_string(f));
    }
    void SetOutputFilter(int16_t c, int32_t f) override { Set("SetOutputFilter", c, f); }
    void GetOutputFilter(int16_t* c) override { Get("GetOutputFilter", c); }
    // Takes its answer from `replies` like the get operations, under its full name, "Query"
    // included.
    void QueryOperationCondition(int16_t* c) override { Get("QueryOperationCondition", c); }

private:
    static std::string Text(double v) {
        char buffer[32];
        // %g keeps six significant digits and drops trailing zeros: 1.50 is logged as "1.5",
        // 100000 as "100000", 1000000 as "1e+06" and 1234567 as "1.23457e+06". Expected texts must
        // use this form, and values that differ only beyond the sixth digit look the same.
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    void Record(const std::string& call) {
        // Logged before the failure check, so a call that fails still appears in `calls`.
        calls.push_back(call);
        // Cuts at the first space; without one, find gives npos and the whole text is the name.
        // The match is on the full name, so failing "SetFrequency" leaves "SetFrequencyCw"
        // working.
        const std::string name = call.substr(0, call.find(' '));
        if (failing.count(name)) {
            // Stored before the throw so that whoever catches the error can already read it.
            lastStatus = failStatus;
            throw InstrumentError();
        }
        // A success clears the status an earlier failure left.
        lastStatus = 0;
    }
    template <class T>
    void Set(const char* name, T value, int32_t flag) {
        Record(std::string(name) + " " + Text(value) + " " + std::to_string(flag));
    }
    template <class T>
    void Get(const char* name, T* out) {
        // Comes first because it may throw: a failing query leaves the output untouched even when
        // it has a reply.
        Record(name);
        const auto it = replies.find(name);
        // For int16_t outputs the cast drops any fraction, so a reply of 2.9 arrives as 2; the
        // reply must fit the output's type.
        if (it != replies.end())
            *out = static_cast<T>(it->second);
    }
};
