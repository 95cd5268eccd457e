// The instrument's catalogs of segments and of sequences as the list panels
// use them: read and split into names, searched for a name, shown in the
// catalog chooser.
#pragma once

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

// Shows the catalog in `op`'s chooser; an empty catalog shows nothing.
void ShowCatalogNames(COperator& op, CInstrument& instrument, CatalogRead read);
