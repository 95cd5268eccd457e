// A scripted, in-process VISA library for discovery tests: a list of
// resources of any interface type with their identity replies, attributes
// and per-step statuses, which no real VISA library here can provide. A
// search finds the resources whose descriptors match its expression.
// Records the calls it gets and keeps track of the sessions left open.
//
// One FakeVisa is active at a time: the newest one alive.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "instrument/InstrumentIdentity.h"
#include "instrument/VisaBinding.h"

struct FakeResource {
    std::string descriptor;
    ViUInt16 interfaceType = VI_INTF_GPIB;
    ViStatus openStatus = 0;
    ViStatus interfaceStatus = 0;
    // Message-based interfaces: the reply to "*IDN?" and the statuses of
    // writing the query and reading the reply.
    std::string identity = std::string(kIdentityPrefix) + ",US0001,A.01.00\n";
    ViStatus writeStatus = 0;
    ViStatus readStatus = 0;
    // VXI interfaces.
    ViUInt16 manufacturer = kVxiManufacturerId;
    ViUInt16 model = kVxiModelCodes[0];
    ViStatus manufacturerStatus = 0;
    ViStatus modelStatus = 0;
    ViUInt16 slot = 5;
    ViStatus slotStatus = 0;
};

class FakeVisa {
public:
    static constexpr ViSession kResourceManager = 1;
    static constexpr ViFindList kFindList = 2;

    FakeVisa();
    ~FakeVisa();
    FakeVisa(const FakeVisa&) = delete;
    FakeVisa& operator=(const FakeVisa&) = delete;

    // Every function ConnectLive and the live instrument look up.
    VisaBinding Binding() const;

    std::vector<FakeResource> resources;
    ViStatus openDefaultRMStatus = 0;
    // viFindRsrc's status; with no resources it fails as VISA does.
    ViStatus findStatus = 0;
    // The count viFindRsrc reports, when it is not the number of resources
    // the expression matches.
    std::optional<ViUInt32> reportedCount;
    // viStatusDesc's texts; any other status is unknown to it.
    std::map<ViStatus, std::string> statusTexts;

    // "viOpen <descriptor>", "viClose <session>", "viWrite <session> <bytes>",
    // "viRead <session> <count>", "viGetAttribute <session> <attribute hex>",
    // "viFindRsrc <expression>", "viFindNext", "viOpenDefaultRM",
    // "viSetAttribute <session> <attribute hex> <value>", "viStatusDesc <session>".
    std::vector<std::string> calls;
    // Resource sessions opened and not yet closed.
    std::set<ViSession> openSessions;
    bool findListOpen = false;

    // Used by the bound functions.
    static FakeVisa& Active();
    const FakeResource* ResourceOf(ViSession session) const;
    ViSession NewSession(std::size_t resource);
    std::size_t nextFound = 0;
    // The resources the last search matched, by index.
    std::vector<std::size_t> found;

private:
    std::vector<std::pair<ViSession, std::size_t>> sessions;
    ViSession nextSession = 100;
    FakeVisa* previous = nullptr;
};
