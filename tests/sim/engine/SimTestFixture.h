// A simulator instance with the helpers the engine tests share: run a
// message, insist on a response, and drain the error queue through
// SYST:ERR? the way a client does.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/engine/SimInstrument.h"

class Sim {
public:
    explicit Sim(SimOptions options = {}) : inst(std::move(options)) {}

    std::optional<std::string> operator()(std::string_view message) {
        return inst.Execute(message);
    }

    // The response to a message that must have one.
    std::string Query(std::string_view message) {
        auto r = inst.Execute(message);
        EXPECT_TRUE(r.has_value()) << "no response to " << message;
        return r.value_or("<no response>");
    }

    double Real(std::string_view message) { return std::stod(Query(message)); }

    // Every queued error code, oldest first; the queue is empty afterwards.
    std::vector<int> Errors() {
        std::vector<int> codes;
        for (int i = 0; i < 100; ++i) {
            std::string e = Query("SYST:ERR?");
            int code = std::stoi(e.substr(0, e.find(',')));
            if (code == 0)
                break;
            codes.push_back(code);
        }
        return codes;
    }

    SimInstrument inst;
};

// One row of a message table: an optional set-up message, the message under
// test, its response (nullptr: none) and the errors it queues.
struct MessageCase {
    const char* setup;
    const char* message;
    const char* response;
    std::vector<int> errors;
};

inline void RunCases(const std::vector<MessageCase>& cases, SimOptions options = {}) {
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.message);
        Sim sim(options);
        if (c.setup != nullptr) {
            sim(c.setup);
            ASSERT_EQ(sim.Errors(), std::vector<int>{}) << "set-up " << c.setup;
        }
        std::optional<std::string> r = sim(c.message);
        if (c.response == nullptr)
            EXPECT_FALSE(r.has_value()) << "unexpected response " << r.value_or("");
        else
            EXPECT_EQ(r.value_or("<no response>"), c.response);
        EXPECT_EQ(sim.Errors(), c.errors);
    }
}
