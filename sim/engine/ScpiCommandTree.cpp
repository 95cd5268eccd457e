/*
 * Builds a tree of header nodes from patterns and finds the node that a parsed header addresses.
 * Add merges patterns that share leading nodes and hangs the handlers on the last one. Resolve
 * runs a depth-first search through Match, which extends and trims one path as it goes. The path
 * points into the tree, so the tree must outlive it; children are held by unique_ptr, so adding
 * more headers does not move existing child nodes.
 */
#include "sim/engine/ScpiCommandTree.h"

#include <cctype>
#include <stdexcept>

#include "sim/engine/ScpiError.h"

int ScpiCall::Suffix(std::string_view shortName) const {
    for (const ScpiStep& step : path)
        if (step.node->shortName == shortName)
            return step.suffix;
    return 1;
}

ScpiCommandTree::ScpiCommandTree() = default;

void ScpiCommandTree::Add(std::string_view pattern, ScpiHandler command, ScpiHandler query) {
    ScpiNode* node = &root_;
    size_t i = 0;
    while (i < pattern.size()) {
        bool optional = false;
        if (pattern[i] == '[') {
            optional = true;
            ++i;
        }
        // The colon is looked for after the bracket, so that both "[SOURce#]:FREQuency" and
        // "[:CW]" can be read.
        if (i < pattern.size() && pattern[i] == ':')
            ++i;
        std::string shortName, longName;
        bool suffixed = false;
        while (i < pattern.size() && std::isalpha(static_cast<unsigned char>(pattern[i]))) {
            char c = pattern[i++];
            char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (c == u)
                shortName.push_back(u);
            longName.push_back(u);
        }
        if (i < pattern.size() && pattern[i] == '#') {
            suffixed = true;
            ++i;
        }
        if (optional) {
            if (i >= pattern.size() || pattern[i] != ']')
                throw std::logic_error("bad header pattern");
            ++i;
        }
        if (longName.empty())
            throw std::logic_error("bad header pattern");
        ScpiNode* next = nullptr;
        for (auto& child : node->children)
            if (child->longName == longName)
                next = child.get();
        // A node that already exists keeps the short name and the optional flag of the pattern
        // that created it; only the suffixed flag can be switched on later.
        if (next == nullptr) {
            auto child = std::make_unique<ScpiNode>();
            child->shortName = shortName;
            child->longName = longName;
            child->optional = optional;
            next = child.get();
            node->children.push_back(std::move(child));
        }
        next->suffixed = next->suffixed || suffixed;
        node = next;
    }
    // An empty handler leaves the present one alone, so the command and the query of one header
    // can be added by separate calls.
    if (command)
        node->command = std::move(command);
    if (query)
        node->query = std::move(query);
}

// Children are tried in the order they were added and the first full match wins. On failure each
// pushed step has been popped again, so the caller finds `path` as it was; suffixFault, once set,
// stays set.
bool ScpiCommandTree::Match(const ScpiNode& node, const std::vector<ScpiMnemonic>& header, size_t i,
                            bool query, ScpiPath& path, bool& suffixFault) const {
    if (i == header.size()) {
        // A node without the wanted kind of handler is no match by itself, and the search goes on
        // into its optional children.
        if (query ? static_cast<bool>(node.query) : static_cast<bool>(node.command))
            return true;
        // Left-out optional nodes below the last given one, e.g. VOLT for
        // VOLT:LEV:IMM:AMPL.
        for (const auto& child : node.children) {
            if (!child->optional)
                continue;
            path.push_back({child.get(), 1, false});
            if (Match(*child, header, i, query, path, suffixFault))
                return true;
            path.pop_back();
        }
        return false;
    }
    const ScpiMnemonic& m = header[i];
    for (const auto& child : node.children) {
        if (child->Matches(m.name)) {
            // Suffix 1 is accepted on any node, a larger one only where the pattern had "#", and 0
            // nowhere.
            bool suffixOk = !m.hasSuffix || m.suffix == 1 || (child->suffixed && m.suffix >= 1);
            if (!suffixOk) {
                suffixFault = true;
            } else {
                path.push_back({child.get(), m.suffix, true});
                if (Match(*child, header, i + 1, query, path, suffixFault))
                    return true;
                path.pop_back();
            }
        }
        // The optional node is entered without using up a mnemonic. For FREQ against
        // "[SOURce#]:FREQuency", SOUR is added with suffix 1 and given false, and FREQ then
        // matches below it.
        if (child->optional) {
            path.push_back({child.get(), 1, false});
            if (Match(*child, header, i, query, path, suffixFault))
                return true;
            path.pop_back();
        }
    }
    return false;
}

void ScpiCommandTree::Resolve(const ScpiPath& start, const std::vector<ScpiMnemonic>& header,
                              bool query, ScpiPath& path) const {
    // `start` must not be the same vector as `path`: it would be emptied here before its last step
    // is read.
    path.clear();
    const ScpiNode& from = start.empty() ? root_ : *start.back().node;
    bool suffixFault = false;
    if (Match(from, header, 0, query, path, suffixFault))
        return;
    path.clear();
    // A suffix fault counts only when the whole search fails, since another branch may still have
    // matched.
    throw scpi::Error(suffixFault ? scpi::kHeaderSuffixOutOfRange : scpi::kUndefinedHeader);
}
