#include "instrument/ConnectLive.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "instrument/DriverCalls.h"
#include "instrument/InstrumentIdentity.h"
#include "instrument/LibraryPaths.h"
#include "instrument/LiveInstrument.h"
#include "settings/AsciiText.h"

std::string GoLiveHint() {
    // The same rule as liblanvisa's own: an absolute XDG_CONFIG_HOME, else
    // the home directory's .config.
    std::string file = "~/.config/kvx7720/lanvisa.conf";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        file = std::string(xdg) + "/kvx7720/lanvisa.conf";
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        file = std::string(home) + "/.config/kvx7720/lanvisa.conf";
    return "To go live, start with -a <VISA resource>, or list the instrument's LAN resources in " +
           file + " (or KVX7720_LAN_RESOURCES).";
}

namespace {

// Instruments, and the raw sockets that a VISA configuration names (a
// socket is no INSTR resource, so the first search never finds one).
constexpr const char* kSearchExpression = "?*INSTR";
constexpr const char* kSocketSearchExpression = "TCPIP?*SOCKET";
constexpr ViUInt32 kMaxEntriesBeforeSession = 100;
constexpr ViUInt32 kIdentityReplySize = 100;
constexpr std::size_t kInstrSuffixLimit = 100;

// Candidate descriptors: room for 10 at first, growing by 10.
class CCandidateList {
public:
    CCandidateList() { items.reserve(10); }
    void Add(const std::string& descriptor) {
        if (items.size() == items.capacity())
            items.reserve(items.capacity() + 10);
        items.push_back(descriptor);
    }
    const std::vector<std::string>& Items() const { return items; }

private:
    std::vector<std::string> items;
};

class CDiscovery {
public:
    CDiscovery(AppState& app_, const ConnectOptions& options_, CLiveLibraries& libraries_,
               const VisaBinding& visa_, ViSession resourceManager_)
        : app(app_), options(options_), libraries(libraries_), visa(visa_), rm(resourceManager_) {}

    void Run();
    void RecordResource(const std::string& descriptor);
    void OpenDriverSession(const std::string& descriptor);

private:
    void Fail(const std::string& message) const { app.op.ShowMessage(message); }
    void Open(const std::string& descriptor) {
        RecordResource(descriptor);
        OpenDriverSession(descriptor);
    }
    // A 16-bit attribute. The value lands in a wider, zeroed store so that
    // a library writing more than two bytes cannot overrun it.
    ViStatus Attribute16(ViSession session, ViAttr attribute, ViUInt16& value) const {
        ViAttrState store = 0;
        const ViStatus status = visa.getAttribute(session, attribute, &store);
        std::memcpy(&value, &store, sizeof value);
        return status;
    }
    // Runs one search and adds every accepted resource; false when the
    // search itself failed (found nothing, for instance).
    bool Search(const char* expression, CCandidateList& candidates);
    bool Accept(ViSession session, ViUInt16 interfaceType, bool socket) const;
    bool IdentityMatches(ViSession session, bool socket) const;
    std::string DescribeStatus(ViStatus status) const;
    void ShowErrorsBeforeSession(CDriverCalls& calls) const;
    bool VxiCodesMatch(ViSession session) const;

    AppState& app;
    const ConnectOptions& options;
    CLiveLibraries& libraries;
    const VisaBinding& visa;
    ViSession rm;
};

// A raw socket resource, by its descriptor's resource class.
bool IsSocket(const std::string& descriptor) {
    static constexpr std::string_view kSuffix = "::SOCKET";
    return descriptor.size() >= kSuffix.size() &&
           AsciiUpper(descriptor.substr(descriptor.size() - kSuffix.size())) == kSuffix;
}

bool CDiscovery::Accept(ViSession session, ViUInt16 interfaceType, bool socket) const {
    if (options.chooseAlways)
        return true;
    switch (interfaceType) {
    case VI_INTF_GPIB:
    case VI_INTF_TCPIP:
    case VI_INTF_USB:
        return IdentityMatches(session, socket);
    case VI_INTF_VXI:
    case VI_INTF_GPIB_VXI:
        return VxiCodesMatch(session);
    default:
        return false;
    }
}

// The reply must begin with the identity text; whatever follows (serial
// number, firmware revision) does not matter. A raw socket has no message
// end of its own: the query goes with a line feed, as any VISA library sends
// exactly the bytes it is given, and the read ends at the reply's line feed.
bool CDiscovery::IdentityMatches(ViSession session, bool socket) const {
    static constexpr char kQuery[] = "*IDN?";
    static constexpr char kSocketQuery[] = "*IDN?\n";
    const char* query = socket ? kSocketQuery : kQuery;
    const auto length = static_cast<ViUInt32>(std::strlen(query));
    if (socket && visa.setAttribute) {
        visa.setAttribute(session, VI_ATTR_TERMCHAR, '\n');
        visa.setAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    }
    // On the trace, as every call that talks to an instrument.
    CDriverCalls calls(session, DriverBinding{}, visa);
    calls.SetTrace(&app.trace);
    constexpr const char* kOperation = "CheckIdentity";
    ViUInt32 written = 0;
    if (calls.VisaWrite(kOperation, query, length, &written) < 0)
        return false;
    std::array<char, kIdentityReplySize> reply{};
    ViUInt32 count = 0;
    if (calls.VisaRead(kOperation, reply.data(), kIdentityReplySize, &count) < 0)
        return false;
    const std::size_t prefix = std::strlen(kIdentityPrefix);
    return std::min<ViUInt32>(count, kIdentityReplySize) >= prefix &&
           std::memcmp(reply.data(), kIdentityPrefix, prefix) == 0;
}

bool CDiscovery::VxiCodesMatch(ViSession session) const {
    ViUInt16 manufacturer = 0;
    ViUInt16 model = 0;
    if (Attribute16(session, VI_ATTR_MANF_ID, manufacturer) != 0 ||
        Attribute16(session, VI_ATTR_MODEL_CODE, model) != 0)
        return false;
    return manufacturer == kVxiManufacturerId &&
           std::find(kVxiModelCodes.begin(), kVxiModelCodes.end(), model) != kVxiModelCodes.end();
}

void CDiscovery::Run() {
    if (options.descriptor) {
        Open(*options.descriptor);
        return;
    }

    CCandidateList candidates;
    const bool instruments = Search(kSearchExpression, candidates);
    const bool sockets = Search(kSocketSearchExpression, candidates);
    if (!instruments && !sockets) {
        Fail("Unable to Find Resources.  Livemode disabled.\n" + GoLiveHint());
        return;
    }

    const std::vector<std::string>& list = candidates.Items();
    const bool chooseAlways = options.chooseAlways;
    if (list.empty()) {
        Fail("Unable to Find kvx7720.  Livemode disabled.\n" + GoLiveHint());
        return;
    }
    if (list.size() == 1 && !chooseAlways) {
        Open(list.front());
        return;
    }
    // A VXI module is preferred over the same generator reached another way.
    const auto vxi = std::count_if(list.begin(), list.end(), [](const std::string& d) {
        return d.find("VXI") != std::string::npos;
    });
    if (vxi == 1 && !chooseAlways) {
        Open(*std::find_if(list.begin(), list.end(), [](const std::string& d) {
            return d.find("VXI") != std::string::npos;
        }));
        return;
    }
    const int chosen = app.op.SelectInstrument(list);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= list.size())
        return;
    Open(list[static_cast<std::size_t>(chosen)]);
}

bool CDiscovery::Search(const char* expression, CCandidateList& candidates) {
    std::array<ViChar, VI_FIND_BUFLEN> descriptor{};
    ViFindList findList = 0;
    ViUInt32 count = 0;
    if (visa.findRsrc(rm, expression, &findList, &count, descriptor.data()) < 0)
        return false;

    ViSession check = 0; // the check session a rejected resource left open
    for (ViUInt32 i = 0; i < count; ++i) {
        // A failing step through the list would repeat the last descriptor.
        if (i > 0 && visa.findNext(findList, descriptor.data()) < 0)
            break;
        descriptor.back() = '\0';
        if (check != 0) {
            visa.close(check);
            check = 0;
        }
        ViSession session = 0;
        const ViStatus opened = visa.open(rm, descriptor.data(), VI_NO_LOCK, 0, &session);
        if (opened > 0)
            check = session; // a warning still opened it
        if (opened != 0)
            continue;
        check = session;
        ViUInt16 interfaceType = 0;
        if (Attribute16(session, VI_ATTR_INTF_TYPE, interfaceType) != 0)
            continue;
        if (!Accept(session, interfaceType, IsSocket(descriptor.data())))
            continue;
        candidates.Add(descriptor.data());
        visa.close(session);
        check = 0;
    }
    if (check != 0)
        visa.close(check);
    if (findList != 0)
        visa.close(findList);
    return true;
}

void CDiscovery::RecordResource(const std::string& descriptor) {
    ViSession session = 0;
    const ViStatus opened = visa.open(rm, descriptor.c_str(), VI_NO_LOCK, 0, &session);
    ViUInt16 slot = 0;
    app.vxiSlot = Attribute16(session, VI_ATTR_SLOT, slot) < 0 ? -1 : slot;

    std::string name = AsciiUpper(descriptor);
    const std::size_t suffix = name.find("::INSTR");
    if (suffix != std::string::npos && suffix > 0 && suffix < kInstrSuffixLimit)
        name.resize(suffix);
    app.resourceName = name;
    app.openedDescriptor = descriptor;

    if (opened >= 0 && session != 0)
        visa.close(session);
}

void CDiscovery::OpenDriverSession(const std::string& descriptor) {
    const DriverBinding driver = libraries.Driver();
    if (!driver.HasSessionSetup()) {
        Fail("Unable to find initialize functions for kvx7720");
        return;
    }
    // The calls that open the session are the trace's first, also when the
    // connection fails.
    CDriverCalls calls(0, driver, visa);
    calls.SetTrace(&app.trace);
    const ViStatus status = calls.Init("Initialize", descriptor.c_str(), options.reset);
    if (status != 0) {
        // A warning leaves a session behind; nobody would close it later.
        if (status > 0 && calls.Session() != 0 && driver.close)
            calls.Close("Initialize");
        Fail("Unable to initialize kvx7720 (" + descriptor + ": " + DescribeStatus(status) +
             ").  Livemode disabled.");
        return;
    }
    // Without its time-out a session would wait the driver's own, and
    // without error detection a refused setting would pass for an accepted
    // one: a session that takes either not is given up.
    ViStatus setUp = calls.TimeOut("SetTimeOut", options.timeoutMs);
    if (setUp >= 0)
        setUp = calls.ErrorQueryDetect("SetErrorQueryDetect", true);
    if (setUp < 0) {
        if (driver.close)
            calls.Close("Initialize");
        Fail("Unable to initialize kvx7720 (" + descriptor + ": " + DescribeStatus(setUp) +
             ").  Livemode disabled.");
        return;
    }
    app.activeColour = kActiveColorLive;
    ShowErrorsBeforeSession(calls);
    auto live = std::make_unique<CLiveInstrument>(calls.Session(), driver, visa,
                                                  app.settings.functionCode, app.op);
    live->SetResource(descriptor, options.timeoutMs);
    // Every driver call of the session goes into the application's trace.
    live->SetTrace(&app.trace);
    app.instrument = std::move(live);
}

// The VISA library's text for a status, asked on the default resource
// manager's session; the status in hexadecimal where the library has no
// text for it (or no viStatusDesc).
std::string CDiscovery::DescribeStatus(ViStatus status) const {
    if (visa.statusDesc) {
        std::array<ViChar, VI_FIND_BUFLEN> text{};
        if (visa.statusDesc(rm, status, text.data()) == VI_SUCCESS) {
            text.back() = '\0';
            if (text[0] != '\0')
                return text.data();
        }
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    return hex;
}

// Errors left in the instrument by an earlier user are no failure of this
// session: reading the event-status register clears the error bits that the
// driver's error detection would otherwise blame on the first command (the
// companion probe), and the queue is emptied and shown once.
void CDiscovery::ShowErrorsBeforeSession(CDriverCalls& calls) const {
    if (!calls.Driver().cmdInt16_Q || !calls.Driver().error_query)
        return;
    constexpr const char* kOperation = "ReadErrorsBeforeSession";
    ViInt16 eventStatus = 0;
    calls.CmdInt16Q(kOperation, "*ESR?", &eventStatus);
    std::string entries;
    for (ViUInt32 i = 0; i < kMaxEntriesBeforeSession; ++i) {
        ViInt32 code = 0;
        std::array<ViChar, 256> message{};
        if (calls.ErrorQuery(kOperation, &code, message.data()) < 0 || code == 0)
            break;
        message.back() = '\0';
        entries += "\n" + std::to_string(code) + ",\"" + message.data() + "\"";
    }
    if (!entries.empty())
        app.op.ShowMessage("The instrument reported these errors before this session:" + entries);
}

} // namespace

bool CLoadedLibraries::LoadVisa(std::string& file) {
    visa = OpenVisaLibrary(file, &failure);
    return visa != nullptr;
}

bool CLoadedLibraries::LoadDriver(std::string& file) {
    driver = OpenDriverLibrary(file, &failure);
    return driver != nullptr;
}

VisaBinding CLoadedLibraries::Visa() {
    return BindVisa(visa);
}

DriverBinding CLoadedLibraries::Driver() {
    return BindDriver(driver);
}

std::string CLoadedLibraries::LoadFailure() const {
    return failure;
}

void ConnectLive(AppState& app, const ConnectOptions& options, CLiveLibraries& libraries) {
    const auto fail = [&app](const std::string& message) { app.op.ShowMessage(message); };
    // A library that did not load: the message, then the loader's reason
    // (a missing file, a wrong architecture, an unresolved symbol...).
    const auto failToLoad = [&](const std::string& message) {
        const std::string reason = libraries.LoadFailure();
        fail(reason.empty() ? message : message + "\n" + reason);
    };

    std::string visaFile;
    if (!libraries.LoadVisa(visaFile)) {
        failToLoad("Unable to Load " + visaFile + ".  Livemode disabled.");
        return;
    }
    std::string driverFile;
    if (!libraries.LoadDriver(driverFile)) {
        failToLoad("Unable to load " + driverFile + ".  Livemode disabled.");
        return;
    }
    // A VISA library without one of the functions called below is of no
    // more use than none at all.
    const VisaBinding visa = libraries.Visa();
    if (!visa.IsComplete()) {
        fail("Unable to Load " + visaFile + ".  Livemode disabled.");
        return;
    }
    ViSession resourceManager = 0;
    if (visa.openDefaultRM(&resourceManager) < 0) {
        fail("Unable to Open Default RM.  Livemode disabled.");
        return;
    }
    CDiscovery(app, options, libraries, visa, resourceManager).Run();
}
