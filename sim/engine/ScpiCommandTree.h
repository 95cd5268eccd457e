// The header tree of an SCPI instrument: nodes with short and long forms,
// optional nodes that may be left out, and nodes that take a numeric suffix.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/engine/ScpiParser.h"

struct ScpiNode;

// One step of a resolved header: the node, the suffix it was given (1 when
// none) and whether the header named it or it was left out as optional.
struct ScpiStep {
    const ScpiNode* node;
    int suffix;
    bool given;
};
using ScpiPath = std::vector<ScpiStep>;

struct ScpiCall {
    const ScpiPath& path; // from the root to the addressed node
    const std::vector<ScpiParam>& params;
    bool query;

    // The suffix given to the node with this short name, 1 when the node was
    // left out or had none.
    int Suffix(std::string_view shortName) const;
};

// A command handler returns nothing; a query handler returns its response.
using ScpiHandler = std::function<std::optional<std::string>(const ScpiCall&)>;

struct ScpiNode {
    std::string shortName; // "FREQ"
    std::string longName;  // "FREQUENCY"
    bool optional = false;
    bool suffixed = false; // takes a numeric suffix other than 1
    std::vector<std::unique_ptr<ScpiNode>> children;
    ScpiHandler command;
    ScpiHandler query;

    bool Matches(std::string_view upperName) const {
        return upperName == shortName || upperName == longName;
    }
};

class ScpiCommandTree {
public:
    ScpiCommandTree();

    // Adds a header written the usual way, e.g. "[SOURce#]:FREQuency#[:CW]":
    // upper-case letters are the short form, brackets mark an optional node,
    // "#" a node that takes a numeric suffix.
    void Add(std::string_view pattern, ScpiHandler command, ScpiHandler query = {});

    const ScpiNode& Root() const { return root_; }

    // Resolves a header below `start` (the root, or the level a previous unit
    // left). On success `path` holds the steps from `start` to the addressed
    // node. Throws scpi::Error -113 (or -114 for a bad suffix) when nothing
    // matches.
    void Resolve(const ScpiPath& start, const std::vector<ScpiMnemonic>& header, bool query,
                 ScpiPath& path) const;

private:
    bool Match(const ScpiNode& node, const std::vector<ScpiMnemonic>& header, size_t i, bool query,
               ScpiPath& path, bool& suffixFault) const;

    ScpiNode root_;
};
