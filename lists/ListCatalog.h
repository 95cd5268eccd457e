// The instrument's catalogs of segments and of sequences as the list panels
// use them: read and split into names, searched for a name, shown in the
// catalog chooser.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CInstrument;
class COperator;

// The operation that reads one of the catalogs: &CInstrument::GetSegmentCatalog
// or &CInstrument::GetSequenceCatalog.
using CatalogRead = void (CInstrument::*)(char*);

// The catalog `read` gives, split into names.
std::vector<std::string> ReadCatalog(CInstrument& instrument, CatalogRead read);

// Whether the catalog holds `name` exactly.
bool CatalogHolds(CInstrument& instrument, CatalogRead read, const std::string& name);

// Shows the catalog in `op`'s chooser; an empty catalog opens no chooser.
// Returns how many names it held.
std::size_t ShowCatalogNames(COperator& op, CInstrument& instrument, CatalogRead read);

// What the status line says of a catalog of `count` names of `kind`
// ("segment", "sequence"): "No segments defined", "1 segment defined",
// "3 segments defined".
std::string CatalogSummary(std::size_t count, const std::string& kind);
