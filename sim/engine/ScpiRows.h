// The rows the simulator's command tree is built from: a header, the form of
// its parameter (unit kind and range, keywords, on/off) and where its value is
// read and written. A row gives its header a command and a query; the
// headers whose handling really differs are written out as code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/engine/ScpiCommandTree.h"
#include "sim/engine/ScpiNumeric.h"

// Checks the header's suffixes before the handler runs; empty: no check.
using ScpiCheck = std::function<void(const ScpiCall&)>;

struct ScpiRealRow {
    const char* header;
    ScpiUnitKind unit;
    std::function<ScpiRange()> range; // also what MIN, MAX and DEF name
    std::function<double()> get;
    std::function<void(double)> set;
    // True: a value outside the range is -222 here; false: the setter
    // judges the value (the model's couplings and limits).
    bool strict = false;
};

struct ScpiKeywordRow {
    const char* header;
    std::vector<std::string> keywords; // SCPI notation; the position is the code
    std::vector<std::string> replies;  // the response for each code
    std::function<int()> get;
    std::function<void(int)> set;
};

struct ScpiBooleanRow {
    const char* header;
    std::function<int()> get; // 0 or 1
    std::function<void(bool)> set;
};

class ScpiRows {
public:
    static void Add(ScpiCommandTree& tree, const ScpiCheck& check,
                    const std::vector<ScpiRealRow>& rows);
    static void Add(ScpiCommandTree& tree, const ScpiCheck& check,
                    const std::vector<ScpiKeywordRow>& rows);
    static void Add(ScpiCommandTree& tree, const ScpiCheck& check,
                    const std::vector<ScpiBooleanRow>& rows);
};
