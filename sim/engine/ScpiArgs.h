// What the simulator's command handlers share: reading a unit's parameters
// (keywords, booleans, numbers within a range, names) and checking the
// numeric suffixes of its header. Each throws scpi::Error as SCPI has it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sim/engine/GeneratorModel.h"
#include "sim/engine/ScpiCommandTree.h"
#include "sim/engine/ScpiNumeric.h"

namespace scpiargs {

[[noreturn]] void Fail(int code);
void NoParams(const ScpiCall& c);
// The one parameter of a command: -109 without it, -108 with more.
const ScpiParam& OneParam(const ScpiCall& c);

// A keyword given in SCPI notation ("SINusoid", "INTernal1") matches its
// short form, its long form and, when it ends in the suffix 1, both forms
// without that suffix.
bool KeywordMatches(std::string_view pattern, std::string_view text);
// The position of the pattern the parameter matches: -104 for no
// keyword, -224 for a keyword not listed.
int Keyword(const ScpiParam& p, std::initializer_list<std::string_view> patterns);
int Keyword(const ScpiParam& p, const std::vector<std::string>& patterns);
bool Boolean(const ScpiParam& p);
// A number of the range, -222 outside it.
double Real(const ScpiParam& p, ScpiUnitKind kind, const ScpiRange& range);
long Integer(const ScpiParam& p, long min, long max);
// One of a few allowed values (impedances, filter cut-offs); anything else
// is an illegal value.
double Discrete(const ScpiParam& p, ScpiUnitKind kind, std::initializer_list<double> allowed);
std::string Name(const ScpiParam& p);

std::string Join(const std::vector<std::string>& items);
// Reals in the response form, joined by ",".
std::string Reals(const std::vector<double>& values);

// Numeric suffixes the instrument knows; a bigger one is out of range.
void CheckSuffixes(const ScpiCall& c);
// Headers of the generator itself: SOURce1, OUTPut1, LIST1.
void Main(const ScpiCall& c);

} // namespace scpiargs
