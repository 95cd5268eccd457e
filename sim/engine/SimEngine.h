// The simulator's engine behind SimInstrument: it parses program messages,
// resolves headers in the command tree and runs them on the generator model.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/engine/GeneratorModel.h"
#include "sim/engine/ScpiCommandTree.h"
#include "sim/engine/ScpiStatus.h"
#include "sim/engine/SimInstrument.h"

class SimEngine {
public:
    static constexpr size_t kLogEntries = 256;
    static constexpr size_t kLogEntryLength = 256;

    explicit SimEngine(SimOptions options);

    std::optional<std::string> Execute(std::string_view message);
    SimReply Execute(std::string_view message, const SimReplySink& sink);
    std::string StateText();
    std::string LogText() const;

    SimOptions options;
    SimFaults faults;
    ScpiStatus status;
    GeneratorModel model;
    std::deque<std::string> log;

private:
    void Build();
    void BuildSource();
    void BuildFunctionAndFrequency();
    void BuildSweep();
    void BuildAmplitude();
    void BuildReferenceAndModulation();
    void BuildTriggerAndGeneration();
    void BuildLists();
    void BuildSegments();
    void BuildSequences();
    void BuildFrequencyList();
    void BuildOutputs();
    void BuildCompanion();
    int OutputNumber(const ScpiCall& c) const;
    int InputNumber(const ScpiCall& c) const;
    void BuildSystem();
    void BuildSimulator();
    void BuildCommon();
    // Runs one unit; its response, if it is a query that gave one. The
    // header's delay, if one is set for it, raises delayMs.
    std::optional<std::string> ExecuteUnit(const ScpiUnit& unit, bool first, ScpiPath& level,
                                           int& delayMs);
    void ResolveHeaderDelays();
    // Sets the delay of one header (0 removes it); throws for a header the
    // instrument does not know.
    void SetHeaderDelay(std::string_view header, int ms);
    bool LogMessage(std::string_view message);
    void RequireCompanion() const;

    ScpiCommandTree tree_;
    std::map<std::string, ScpiHandler> commonCommands_;
    std::map<std::string, ScpiHandler> commonQueries_;
    // Header delays by node (or common header name) and query flag.
    std::map<std::pair<const ScpiNode*, bool>, int> nodeDelays_;
    std::map<std::pair<std::string, bool>, int> commonDelays_;
};
