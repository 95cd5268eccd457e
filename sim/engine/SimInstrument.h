// The simulated generator and its companion module, seen through one SCPI
// program-message interface. The network front ends feed complete program
// messages into Execute() and send back what it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct SimOptions {
    bool companionPresent = true;
    std::string serial = "SIM00001";
    std::string firmware = "A.02.00";
    size_t errorQueueDepth = 30;
};

// What the front ends act on; set by command-line options or SIM commands.
struct SimFaults {
    int replyDelayMs = 0;         // delay before each response is sent
    bool hangQueries = false;     // when true, queries get no response at all (until SIM:HANG 0)
    long dropAfterMessages = -1;  // close the connection after this many program messages; -1 never
};

class SimModel;

class SimInstrument {
public:
    explicit SimInstrument(SimOptions options = {});
    ~SimInstrument();
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // Executes one complete program message (terminator removed). Returns the
    // response message without its line feed, or std::nullopt when there is none.
    std::optional<std::string> Execute(std::string_view message);

    SimFaults& Faults();
    uint8_t StatusByte();  // for VXI-11 device_readstb and *STB?
    void DeviceClear();    // VXI-11 device_clear / IEEE 488.2 device clear
    std::string StateText();  // the whole state, as SIM:STATE? answers
    bool Running() const;

    // The longest program message accepted; a longer one is a command error.
    static constexpr size_t kMaxMessageLength = 1 << 20;

private:
    std::unique_ptr<SimModel> model_;
};
