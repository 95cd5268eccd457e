/*
 * Every question about a catalog goes through ReadCatalog, which asks the instrument afresh each
 * time; no names are kept between calls.
 */
#include "lists/ListCatalog.h"

#include <algorithm>
#include <array>

#include "instrument/Instrument.h"
#include "instrument/Operator.h"
#include "lists/CatalogNames.h"
#include "lists/ListText.h"

std::vector<std::string> ReadCatalog(CInstrument& instrument, CatalogRead read) {
    std::array<char, kCatalogBufferSize + 1> reply{};
    (instrument.*read)(reply.data());
    // SplitCatalog's view ends at the first zero byte, so this one stops it inside the array even
    // when the reply fills the rest.
    reply.back() = '\0';
    return SplitCatalog(reply.data());
}

bool CatalogHolds(CInstrument& instrument, CatalogRead read, const std::string& name) {
    const std::vector<std::string> names = ReadCatalog(instrument, read);
    // Case counts here, so CListDlg::OnRemoveSequence passes the name in upper case.
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::size_t ShowCatalogNames(COperator& op, CInstrument& instrument, CatalogRead read) {
    const std::vector<std::string> names = ReadCatalog(instrument, read);
    if (!names.empty())
        op.ShowCatalog(names);
    return names.size();
}

std::string CatalogSummary(std::size_t count, const std::string& kind) {
    if (count == 0)
        return "No " + kind + "s defined";
    return CountOf(count, kind) + " defined";
}
