/*
 * Compiles a resource expression into a small automaton and runs descriptors through it. compile()
 * first rewrites the expression in postfix order, then joins automaton fragments on a stack, one
 * token at a time. matches() follows all possible states side by side, so its work is bounded by
 * the number of states times the length of the descriptor, with no backtracking. Case is folded
 * into the character sets when compiling, so matching compares plain bytes. start_ is set last,
 * and until a compile succeeds nothing matches.
 */
#include "ResourcePattern.h"

#include "AsciiText.h"

#include <utility>

namespace lanvisa {

namespace {

using ByteSet = std::array<std::uint64_t, 4>;

// One bit for each of the 256 byte values: 'A' is 65, so it is bit 1 of word 1.
void add(ByteSet& s, unsigned char b) {
    s[b / 64] |= std::uint64_t(1) << (b % 64);
}
bool has(const ByteSet& s, unsigned char b) {
    return (s[b / 64] >> (b % 64)) & 1u;
}
// b and its other case.
void addFolded(ByteSet& s, unsigned char b) {
    add(s, b);
    add(s, static_cast<unsigned char>(ascii::toLower(static_cast<char>(b))));
    add(s, static_cast<unsigned char>(ascii::toUpper(static_cast<char>(b))));
}

// The expression in postfix order, with explicit concatenation.
struct Token {
    enum class Kind : std::uint8_t { Atom, Empty, Concat, Alt, Star, Plus } kind;
    int set = -1;
};

// Parses a "[...]" set starting after the "[" at *i; leaves *i on the "]".
bool parseSet(std::string_view e, std::size_t* i, ByteSet* out) {
    std::size_t j = *i;
    bool negate = false;
    if (j < e.size() && e[j] == '^') {
        negate = true;
        ++j;
    }
    // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a". An empty set
    // therefore cannot be written, and "[]" fails for want of a closing bracket.
    const std::size_t first = j;
    ByteSet set{};
    // One member character, "\" taking the next as it is; false at the end.
    auto member = [&](std::size_t* k, unsigned char* c) {
        if (*k >= e.size())
            return false;
        if (e[*k] == '\\') {
            if (*k + 1 >= e.size())
                return false;
            ++*k;
        }
        *c = static_cast<unsigned char>(e[*k]);
        ++*k;
        return true;
    };
    for (;;) {
        if (j >= e.size())
            return false;
        if (e[j] == ']' && j > first)
            break;
        unsigned char lo = 0;
        if (!member(&j, &lo))
            return false;
        // "a-z" is a range unless the "-" is the last thing before "]".
        if (j + 1 < e.size() && e[j] == '-' && e[j + 1] != ']') {
            // The upper end may be escaped too. A range that runs backwards, such as "z-a", makes
            // the whole expression invalid.
            std::size_t k = j + 1;
            unsigned char hi = 0;
            if (!member(&k, &hi) || hi < lo)
                return false;
            // c is wider than a byte so that the loop ends even when hi is 255.
            for (unsigned c = lo; c <= hi; ++c)
                addFolded(set, static_cast<unsigned char>(c));
            j = k;
        } else {
            addFolded(set, lo);
        }
    }
    // Inverted only after both cases are in, so "[^a]" shuts out "A" as well as "a".
    if (negate)
        for (auto& w : set)
            w = ~w;
    *out = set;
    *i = j;
    return true;
}

} // namespace

ViStatus ResourcePattern::compile(std::string_view e) {
    states_.clear();
    sets_.clear();
    // Any error return below leaves this at -1, so a pattern that failed to compile matches
    // nothing.
    start_ = -1;
    if (e.empty())
        return VI_ERROR_INV_EXPR;

    // Expression to postfix, with an explicit stack of open groups.
    std::vector<Token> post;
    struct Group {
        int alternatives, items;
    };
    std::vector<Group> groups;
    int alternatives = 0;  // "|" seen in the current group
    int items = 0;         // items not yet joined in the current alternative
    bool haveItem = false; // whether a "*" or "+" has something to repeat
    // Up to two items are left unjoined, because a "*" or "+" still to come must bind to the last
    // one alone. "ab*c" becomes a, b, Star, Concat, c, Concat: the first Concat is written only
    // when "c" arrives.
    auto atom = [&](const ByteSet& set) {
        if (items > 1) {
            post.push_back({Token::Kind::Concat});
            --items;
        }
        sets_.push_back(set);
        post.push_back({Token::Kind::Atom, static_cast<int>(sets_.size() - 1)});
        ++items;
    };
    // Leaves exactly one fragment for the alternative. An empty one, as in "a|" or "()", gets an
    // Empty token, so that Alt always finds two operands.
    auto closeAlternative = [&] {
        if (items == 0) {
            post.push_back({Token::Kind::Empty});
            items = 1;
        }
        while (--items > 0)
            post.push_back({Token::Kind::Concat});
    };
    ByteSet any;
    any.fill(~std::uint64_t(0));
    for (std::size_t i = 0; i < e.size(); ++i) {
        const char c = e[i];
        switch (c) {
        case '?':
            atom(any);
            haveItem = true;
            break;
        case '*':
            if (haveItem) {
                post.push_back({Token::Kind::Star});
            } else {
                // With nothing to repeat, "*" stands for any run of characters, so "*" alone
                // matches every descriptor. After "?" it repeats the "?", which comes to the same.
                atom(any);
                post.push_back({Token::Kind::Star});
            }
            // A repeat cannot itself be repeated: "a*+" is an error, and the second star of "a**"
            // is a run of any characters.
            haveItem = false;
            break;
        case '+':
            if (!haveItem)
                return VI_ERROR_INV_EXPR;
            post.push_back({Token::Kind::Plus});
            haveItem = false;
            break;
        case '|':
            closeAlternative();
            items = 0;
            ++alternatives;
            haveItem = false;
            break;
        case '(':
            // Joins what stands before the group, as atom() does, so that at most one item waits
            // outside while the group is read.
            if (items > 1) {
                post.push_back({Token::Kind::Concat});
                --items;
            }
            groups.push_back({alternatives, items});
            alternatives = 0;
            items = 0;
            haveItem = false;
            break;
        case ')':
            if (groups.empty())
                return VI_ERROR_INV_EXPR;
            closeAlternative();
            // The alternatives lie on the stack one after another, so n bars need n Alt tokens:
            // "(a|b|c)" gives a, b, c, Alt, Alt.
            for (; alternatives > 0; --alternatives)
                post.push_back({Token::Kind::Alt});
            alternatives = groups.back().alternatives;
            // The finished group counts as one more item outside, and a "*" or "+" after it
            // repeats the whole group.
            items = groups.back().items + 1;
            groups.pop_back();
            haveItem = true;
            break;
        case '\\': {
            if (i + 1 >= e.size())
                return VI_ERROR_INV_EXPR;
            ByteSet s{};
            addFolded(s, static_cast<unsigned char>(e[++i]));
            atom(s);
            haveItem = true;
            break;
        }
        case '[': {
            // parseSet() starts after the "[" and leaves i on the "]", which the loop's own step
            // then passes.
            ++i;
            ByteSet s{};
            if (!parseSet(e, &i, &s))
                return VI_ERROR_INV_EXPR;
            atom(s);
            haveItem = true;
            break;
        }
        case '{':
        case '}':
            // Attribute conditions ("{VI_ATTR_...==...}") are not supported.
            return VI_ERROR_INV_EXPR;
        default: {
            ByteSet s{};
            addFolded(s, static_cast<unsigned char>(c));
            atom(s);
            haveItem = true;
            break;
        }
        }
    }
    // A "(" was never closed.
    if (!groups.empty())
        return VI_ERROR_INV_EXPR;
    closeAlternative();
    for (; alternatives > 0; --alternatives)
        post.push_back({Token::Kind::Alt});

    // Postfix to automaton. A fragment's loose ends are the out fields
    // (state * 2 + which) still to be pointed at what follows it.
    struct Fragment {
        int start;
        std::vector<int> ends;
    };
    std::vector<Fragment> stack;
    auto newState = [&](State::Kind kind, int set = -1) {
        states_.push_back({kind, set});
        return static_cast<int>(states_.size() - 1);
    };
    // Points each loose end at the state that follows: end 7 is state 3 (7 / 2) and, being odd,
    // its out1; end 6 is the out of the same state.
    auto patch = [&](const std::vector<int>& ends, int to) {
        for (int end : ends) {
            State& s = states_[static_cast<std::size_t>(end / 2)];
            (end % 2 == 0 ? s.out : s.out1) = to;
        }
    };
    auto pop = [&] {
        Fragment f = std::move(stack.back());
        stack.pop_back();
        return f;
    };
    for (const Token& t : post) {
        switch (t.kind) {
        case Token::Kind::Atom: {
            int s = newState(State::Kind::Consume, t.set);
            // The one loose end is the state's out, hence s * 2.
            stack.push_back({s, {s * 2}});
            break;
        }
        case Token::Kind::Empty: {
            int s = newState(State::Kind::Jump);
            stack.push_back({s, {s * 2}});
            break;
        }
        case Token::Kind::Concat: {
            // The right operand was pushed last, so it comes off first.
            Fragment b = pop();
            Fragment a = pop();
            patch(a.ends, b.start);
            stack.push_back({a.start, std::move(b.ends)});
            break;
        }
        case Token::Kind::Alt: {
            Fragment b = pop();
            Fragment a = pop();
            int s = newState(State::Kind::Split);
            states_[static_cast<std::size_t>(s)].out = a.start;
            states_[static_cast<std::size_t>(s)].out1 = b.start;
            // The shorter list is added to the longer, which keeps copying small when many
            // alternatives are chained. The order of the ends does not matter.
            if (a.ends.size() < b.ends.size())
                std::swap(a.ends, b.ends);
            a.ends.insert(a.ends.end(), b.ends.begin(), b.ends.end());
            stack.push_back({s, std::move(a.ends)});
            break;
        }
        case Token::Kind::Star:
        case Token::Kind::Plus: {
            Fragment a = pop();
            // The split goes back into the item by out and leaves by out1, its loose end. Star
            // enters at the split, so the item may be skipped; Plus enters at the item, so it is
            // passed at least once.
            int s = newState(State::Kind::Split);
            states_[static_cast<std::size_t>(s)].out = a.start;
            patch(a.ends, s);
            stack.push_back({t.kind == Token::Kind::Star ? s : a.start, {s * 2 + 1}});
            break;
        }
        }
    }
    Fragment whole = pop();
    // Closing each alternative and group leaves one fragment on the stack; its ends lead to the
    // single Match state.
    patch(whole.ends, newState(State::Kind::Match));
    start_ = whole.start;
    return VI_SUCCESS;
}

bool ResourcePattern::matches(std::string_view descriptor) const {
    if (start_ < 0)
        return false;
    const std::size_t n = states_.size();
    // Comparing with the step number saves clearing the list for each character. step is raised
    // before its first use, so the zeros never look like a visit.
    std::vector<unsigned> seen(n, 0); // the step in which a state was last added
    std::vector<int> current, next, pending;
    current.reserve(n);
    next.reserve(n);
    unsigned step = 0;
    // Adds s and every state it reaches without consuming to list.
    auto follow = [&](std::vector<int>& list, int s) {
        pending.push_back(s);
        while (!pending.empty()) {
            int at = pending.back();
            pending.pop_back();
            // Adds a state once per step. This also ends the loops that a repeated empty item
            // makes, as in "()*".
            if (at < 0 || seen[static_cast<std::size_t>(at)] == step)
                continue;
            seen[static_cast<std::size_t>(at)] = step;
            const State& st = states_[static_cast<std::size_t>(at)];
            if (st.kind == State::Kind::Split) {
                pending.push_back(st.out1);
                pending.push_back(st.out);
            } else if (st.kind == State::Kind::Jump) {
                pending.push_back(st.out);
            } else {
                list.push_back(at);
            }
        }
    };
    ++step;
    follow(current, start_);
    for (char c : descriptor) {
        ++step;
        next.clear();
        for (int s : current) {
            const State& st = states_[static_cast<std::size_t>(s)];
            if (st.kind == State::Kind::Consume &&
                has(sets_[static_cast<std::size_t>(st.set)], static_cast<unsigned char>(c)))
                follow(next, st.out);
        }
        // Only states that consumed c are carried over, so a Match state reached before the end
        // falls away: the whole descriptor has to match, not just its beginning.
        current.swap(next);
        if (current.empty())
            return false;
    }
    for (int s : current)
        if (states_[static_cast<std::size_t>(s)].kind == State::Kind::Match)
            return true;
    return false;
}

} // namespace lanvisa
