/*
 * Turns tables of settings into command and query handlers on a command tree. Each handler holds
 * its own copy of the check and of its row, so the table passed in may be a temporary. On a call
 * the check runs first, then the parameter is read, and only then is the row's setter or getter
 * called; a throw on the way leaves the setting as it was.
 */
#include "sim/engine/ScpiRows.h"

#include "sim/engine/ScpiArgs.h"
#include "sim/engine/ScpiFormat.h"

using namespace scpiargs;
using Reply = std::optional<std::string>;

namespace {
// Calling an empty std::function throws std::bad_function_call, so rows added without a check must
// skip it here.
void Run(const ScpiCheck& check, const ScpiCall& c) {
    if (check)
        check(c);
}
} // namespace

void ScpiRows::Add(ScpiCommandTree& tree, const ScpiCheck& check,
                   const std::vector<ScpiRealRow>& rows) {
    for (const ScpiRealRow& row : rows) {
        tree.Add(
            row.header,
            [check, row](const ScpiCall& c) -> Reply {
                Run(check, c);
                const ScpiParam& p = OneParam(c);
                // range() is called for each message, so limits that follow other settings are
                // current.
                row.set(row.strict ? Real(p, row.unit, row.range())
                                   : ScpiNumeric::Value(p, row.unit, row.range()).value);
                return {};
            },
            [check, row](const ScpiCall& c) -> Reply {
                Run(check, c);
                return ScpiFormat::Real(
                    ScpiNumeric::QueryArgument(c.params, row.range(), row.get()));
            });
    }
}

void ScpiRows::Add(ScpiCommandTree& tree, const ScpiCheck& check,
                   const std::vector<ScpiKeywordRow>& rows) {
    for (const ScpiKeywordRow& row : rows) {
        tree.Add(
            row.header,
            [check, row](const ScpiCall& c) -> Reply {
                Run(check, c);
                row.set(Keyword(OneParam(c), row.keywords));
                return {};
            },
            [check, row](const ScpiCall& c) -> Reply {
                Run(check, c);
                NoParams(c);
                // at() throws std::out_of_range for a code without a reply, a negative one
                // included.
                return row.replies.at(static_cast<size_t>(row.get()));
            });
    }
}

void ScpiRows::Add(ScpiCommandTree& tree, const ScpiCheck& check,
                   const std::vector<ScpiBooleanRow>& rows) {
    for (const ScpiBooleanRow& row : rows) {
        tree.Add(
            row.header,
            [check, row](const ScpiCall& c) -> Reply {
                Run(check, c);
                row.set(Boolean(OneParam(c)));
                return {};
            },
            [check, row](const ScpiCall& c) -> Reply {
                Run(check, c);
                NoParams(c);
                return ScpiFormat::Integer(row.get());
            });
    }
}
