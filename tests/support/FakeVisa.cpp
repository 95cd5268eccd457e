/*
 * Plays VISA from a list of scripted resources: a search matches descriptors, opening one yields a
 * numbered session, and attribute, write and read calls follow the session back to that resource's
 * answers. Apart from Flush, the bound functions log their call as text before deciding the
 * result, so failed calls are logged too. Search results and sessions hold indexes into
 * `resources`, so do not remove or reorder entries while either is in use.
 */
#include "support/FakeVisa.h"

#include <algorithm>
#include <cctype>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace {

FakeVisa* active = nullptr;

// Cuts longer text to fit, terminator included; status texts pass through here too.
void CopyDescriptor(const std::string& text, ViChar desc[]) {
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", text.c_str());
}

ViStatus OpenDefaultRM(ViPSession vi) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back("viOpenDefaultRM");
    *vi = FakeVisa::kResourceManager;
    return f.openDefaultRMStatus;
}

// VISA's search expressions as far as the panel uses them: "?" one
// character, "*" any run of them (what stands before it, repeated, in real
// VISA; here any run), letters compared without regard to case.
bool Matches(const char* expr, const char* text) {
    // The expression must cover the whole text, not just its start.
    if (*expr == '\0')
        return *text == '\0';
    // Looks one character ahead, so whatever stands before "*" is consumed with it. For
    // "GPIB?*INSTR" against "GPIB0::5::INSTR", the run grows from empty until "INSTR" fits the
    // tail.
    if (expr[1] == '*') {
        for (const char* t = text;; ++t) {
            // Tried before the end test, so that a trailing "*" also matches when no text is left.
            if (Matches(expr + 2, t))
                return true;
            if (*t == '\0')
                return false;
        }
    }
    // Without this, "?" would match the terminator and the recursion would read past the text.
    if (*text == '\0')
        return false;
    const bool same = *expr == '?' || std::toupper(static_cast<unsigned char>(*expr)) ==
                                          std::toupper(static_cast<unsigned char>(*text));
    return same && Matches(expr + 1, text + 1);
}

ViStatus FindRsrc(ViSession, ViConstString expr, ViPFindList list, ViPUInt32 count, ViChar desc[]) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back(std::string("viFindRsrc ") + expr);
    // A scripted failure leaves the results of an earlier search in place.
    if (f.findStatus < 0)
        return f.findStatus;
    f.found.clear();
    for (std::size_t i = 0; i < f.resources.size(); ++i)
        if (Matches(expr, f.resources[i].descriptor.c_str()))
            f.found.push_back(i);
    if (f.found.empty()) {
        *count = 0;
        return VI_ERROR_RSRC_NFOUND;
    }
    *list = FakeVisa::kFindList;
    // The count reported next may be scripted to differ from the real one; FindNext goes by the
    // real matches.
    f.findListOpen = true;
    *count = f.reportedCount.value_or(static_cast<ViUInt32>(f.found.size()));
    CopyDescriptor(f.resources[f.found[0]].descriptor, desc);
    // Match 0 has just been returned. With three matches, FindNext gives 1 and 2, then
    // VI_ERROR_RSRC_NFOUND.
    f.nextFound = 1;
    return f.findStatus;
}

// The list handle is not looked at: there is one set of results, replaced by the next search.
ViStatus FindNext(ViFindList, ViChar desc[]) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back("viFindNext");
    if (f.nextFound >= f.found.size())
        return VI_ERROR_RSRC_NFOUND;
    CopyDescriptor(f.resources[f.found[f.nextFound++]].descriptor, desc);
    return 0;
}

ViStatus SetAttribute(ViObject vi, ViAttr attribute, ViAttrState value) {
    FakeVisa& f = FakeVisa::Active();
    char text[80];
    std::snprintf(text, sizeof text, "viSetAttribute %u %08X %llu", vi, attribute,
                  static_cast<unsigned long long>(value));
    f.calls.push_back(text);
    // The value is only logged; GetAttribute keeps answering from the resource.
    return f.ResourceOf(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

ViStatus StatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back("viStatusDesc " + std::to_string(vi));
    const auto it = f.statusTexts.find(status);
    // An unlisted status still fills the buffer and returns a warning, not an error.
    if (it == f.statusTexts.end()) {
        CopyDescriptor("Unknown status", desc);
        return VI_WARN_UNKNOWN_STATUS;
    }
    CopyDescriptor(it->second, desc);
    return VI_SUCCESS;
}

ViStatus Open(ViSession, ViConstRsrc name, ViAccessMode, ViUInt32, ViPSession vi) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back(std::string("viOpen ") + name);
    // Descriptors compare without regard to case, as VISA's do.
    const auto same = [name](const FakeResource& r) {
        // Lengths must agree first, because std::equal reads `name` as far as the descriptor is
        // long.
        return r.descriptor.size() == std::strlen(name) &&
               std::equal(r.descriptor.begin(), r.descriptor.end(), name, [](char a, char b) {
                   return std::toupper(static_cast<unsigned char>(a)) ==
                          std::toupper(static_cast<unsigned char>(b));
               });
    };
    const auto it = std::find_if(f.resources.begin(), f.resources.end(), same);
    if (it == f.resources.end())
        return VI_ERROR_RSRC_NFOUND;
    // A failed open makes no session, so there is nothing to close; a positive status opens one
    // and is passed on as a warning.
    if (it->openStatus < 0)
        return it->openStatus;
    *vi = f.NewSession(static_cast<std::size_t>(it - f.resources.begin()));
    return it->openStatus;
}

ViStatus Close(ViObject vi) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back("viClose " + std::to_string(vi));
    // Find lists and sessions share viClose. Clearing the flag sends a second close of the list on
    // to the session lookup.
    if (vi == FakeVisa::kFindList && f.findListOpen) {
        f.findListOpen = false;
        return 0;
    }
    // erase returns how many it removed, so closing a session twice gives 0, then
    // VI_ERROR_INV_OBJECT.
    return f.openSessions.erase(vi) ? 0 : VI_ERROR_INV_OBJECT;
}

ViStatus GetAttribute(ViObject vi, ViAttr attribute, void* value) {
    FakeVisa& f = FakeVisa::Active();
    char text[64];
    std::snprintf(text, sizeof text, "viGetAttribute %u %08X", vi, attribute);
    f.calls.push_back(text);
    const FakeResource* r = f.ResourceOf(vi);
    if (!r)
        return VI_ERROR_INV_OBJECT;
    // The supported attributes are all answered as 16-bit values, so the caller's variable must
    // have that width.
    ViUInt16 result = 0;
    ViStatus status = 0;
    switch (attribute) {
    case VI_ATTR_INTF_TYPE:
        result = r->interfaceType;
        status = r->interfaceStatus;
        break;
    case VI_ATTR_MANF_ID:
        result = r->manufacturer;
        status = r->manufacturerStatus;
        break;
    case VI_ATTR_MODEL_CODE:
        result = r->model;
        status = r->modelStatus;
        break;
    case VI_ATTR_SLOT:
        result = r->slot;
        status = r->slotStatus;
        break;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
    // A negative status leaves the caller's variable as it was.
    if (status >= 0)
        std::memcpy(value, &result, sizeof result);
    return status;
}

ViStatus Write(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 written) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back("viWrite " + std::to_string(vi) + " " +
                      std::string(reinterpret_cast<const char*>(buf), count));
    const FakeResource* r = f.ResourceOf(vi);
    if (!r)
        return VI_ERROR_INV_OBJECT;
    *written = r->writeStatus >= 0 ? count : 0;
    return r->writeStatus;
}

// Answers with the identity whatever was written before.
ViStatus Read(ViSession vi, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    FakeVisa& f = FakeVisa::Active();
    f.calls.push_back("viRead " + std::to_string(vi) + " " + std::to_string(count));
    const FakeResource* r = f.ResourceOf(vi);
    if (!r)
        return VI_ERROR_INV_OBJECT;
    if (r->readStatus < 0)
        return r->readStatus;
    const std::size_t n = std::min<std::size_t>(r->identity.size(), count);
    std::memcpy(buf, r->identity.data(), n);
    *read = static_cast<ViUInt32>(n);
    // An identity of 10 characters read with a count of 4 gives 4 and VI_SUCCESS_MAX_CNT; an exact
    // fit returns readStatus. The next read starts from the beginning again.
    return r->identity.size() > count ? VI_SUCCESS_MAX_CNT : r->readStatus;
}

ViStatus Flush(ViSession, ViUInt16) {
    return 0;
}

} // namespace

FakeVisa::FakeVisa() : previous(active) {
    active = this;
}

// As with FakeDriver, destroy in reverse order of construction.
FakeVisa::~FakeVisa() {
    active = previous;
}

FakeVisa& FakeVisa::Active() {
    assert(active != nullptr);
    return *active;
}

VisaBinding FakeVisa::Binding() const {
    VisaBinding v;
    v.openDefaultRM = OpenDefaultRM;
    v.findRsrc = FindRsrc;
    v.findNext = FindNext;
    v.open = Open;
    v.getAttribute = GetAttribute;
    v.write = Write;
    v.read = Read;
    v.close = Close;
    v.flush = Flush;
    v.setAttribute = SetAttribute;
    v.statusDesc = StatusDesc;
    return v;
}

const FakeResource* FakeVisa::ResourceOf(ViSession session) const {
    // `sessions` keeps closed entries, so the open set decides whether a session still counts.
    if (!openSessions.count(session))
        return nullptr;
    for (const auto& [s, index] : sessions)
        if (s == session)
            return &resources[index];
    return nullptr;
}

ViSession FakeVisa::NewSession(std::size_t resource) {
    // Numbers count upwards and are not given back on close, so an old handle does not reach a
    // newer session's resource.
    const ViSession s = nextSession++;
    sessions.emplace_back(s, resource);
    openSessions.insert(s);
    return s;
}
