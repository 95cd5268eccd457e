// A scripted VISA library for the driver tests that must make VISA do what
// no real part can on demand: replies that are not numbers, a reply that
// never comes, a failure on the nth call, a missing function. The test reaches
// its script through the fake_* functions of the same loaded library.
#include "visa/visa.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Failure {
    int countdown = 0; // calls to go; the one that reaches 0 fails
    ViStatus status = VI_SUCCESS;
    bool sticky = false; // fail every later call too
};

struct State {
    std::deque<std::string> replies;
    std::vector<std::string> written;
    std::map<std::string, Failure> failures;
    std::map<std::string, int> calls;
    std::map<std::pair<ViSession, ViAttr>, ViAttrState> attributes;
    std::vector<ViSession> closed;
    ViUInt16 statusByte = 0;
    ViSession nextSession = 100;
    // A function whose next call throws: 1 std::bad_alloc, 2 another exception.
    std::map<std::string, int> throws;
};

// An instrument that never ends its reply: every read fills the buffer and
// says that more follows. Atomic, as a test's watchdog thread turns it off
// while the driver reads.
std::atomic<bool> streaming{false};

State& S() {
    static State state;
    return state;
}

// Counts the call and gives the scripted failure, or VI_SUCCESS.
ViStatus Enter(const char* function) {
    State& s = S();
    ++s.calls[function];
    auto it = s.failures.find(function);
    if (auto t = s.throws.find(function); t != s.throws.end()) {
        int kind = t->second;
        s.throws.erase(t);
        if (kind == 1)
            throw std::bad_alloc();
        throw std::runtime_error("fake VISA: scripted exception");
    }
    if (it == s.failures.end())
        return VI_SUCCESS;
    Failure& f = it->second;
    if (f.countdown > 1) {
        --f.countdown;
        return VI_SUCCESS;
    }
    ViStatus status = f.status;
    if (!f.sticky)
        s.failures.erase(it);
    return status;
}

} // namespace

// Session numbers keep counting across resets, so that a test's sessions
// never meet an earlier one's number.
FAKE_EXPORT void fake_Reset() {
    ViSession next = S().nextSession;
    streaming = false;
    S() = State();
    S().nextSession = next;
}
FAKE_EXPORT ViSession fake_LastOpened() {
    return S().nextSession - 1;
}
FAKE_EXPORT void fake_PushReply(const char* message) {
    S().replies.emplace_back(message);
}
FAKE_EXPORT int fake_PendingReplies() {
    return static_cast<int>(S().replies.size());
}
FAKE_EXPORT int fake_WrittenCount() {
    return static_cast<int>(S().written.size());
}
FAKE_EXPORT const char* fake_Written(int index) {
    return S().written.at(index).c_str();
}
FAKE_EXPORT int fake_Calls(const char* function) {
    return S().calls[function];
}
FAKE_EXPORT void fake_Fail(const char* function, int nth, ViStatus status, int sticky) {
    S().failures[function] = Failure{nth, status, sticky != 0};
}
FAKE_EXPORT ViAttrState fake_Attribute(ViSession vi, ViAttr attr) {
    auto it = S().attributes.find({vi, attr});
    return it == S().attributes.end() ? ~ViAttrState(0) : it->second;
}
FAKE_EXPORT int fake_Closed(ViSession vi) {
    for (ViSession c : S().closed)
        if (c == vi)
            return 1;
    return 0;
}
FAKE_EXPORT void fake_Throw(const char* function, int kind) {
    S().throws[function] = kind;
}
FAKE_EXPORT void fake_Stream(int on) {
    streaming = on != 0;
}
FAKE_EXPORT void fake_SetStatusByte(ViUInt16 stb) {
    S().statusByte = stb;
}

FAKE_EXPORT ViStatus viOpenDefaultRM(ViPSession vi) {
    if (ViStatus status = Enter("viOpenDefaultRM"))
        return status;
    *vi = 1;
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus viOpen(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession vi) {
    if (ViStatus status = Enter("viOpen"))
        return status;
    *vi = S().nextSession++;
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus viClose(ViObject vi) {
    S().closed.push_back(vi);
    return Enter("viClose");
}

FAKE_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attr, ViAttrState value) {
    if (ViStatus status = Enter("viSetAttribute"))
        return status;
    S().attributes[{vi, attr}] = value;
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus viGetAttribute(ViObject, ViAttr, void*) {
    return VI_ERROR_NSUP_ATTR;
}

FAKE_EXPORT ViStatus viWrite(ViSession, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    *retCnt = 0;
    if (ViStatus status = Enter("viWrite"))
        return status;
    S().written.emplace_back(reinterpret_cast<const char*>(buf), cnt);
    *retCnt = cnt;
    return VI_SUCCESS;
}

#ifndef FAKEVISA_WITHOUT_READ
// Serves the scripted replies in order, each one whole; with none left the
// instrument is silent and the read times out.
FAKE_EXPORT ViStatus viRead(ViSession, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    *retCnt = 0;
    if (ViStatus status = Enter("viRead"))
        return status;
    if (streaming) {
        std::memset(buf, 'x', cnt);
        *retCnt = cnt;
        return VI_SUCCESS_MAX_CNT;
    }
    State& s = S();
    if (s.replies.empty())
        return VI_ERROR_TMO;
    std::string& reply = s.replies.front();
    size_t n = reply.size() < cnt ? reply.size() : cnt;
    std::memcpy(buf, reply.data(), n);
    *retCnt = static_cast<ViUInt32>(n);
    reply.erase(0, n);
    if (!reply.empty())
        return VI_SUCCESS_MAX_CNT;
    s.replies.pop_front();
    // Each scripted reply ends as a message with END does, whatever it holds
    // (a term character would have ended it at its first line feed).
    return VI_SUCCESS;
}
#endif

FAKE_EXPORT ViStatus viReadSTB(ViSession, ViPUInt16 status) {
    if (ViStatus failure = Enter("viReadSTB"))
        return failure;
    *status = S().statusByte;
    return VI_SUCCESS;
}

FAKE_EXPORT ViStatus viClear(ViSession) {
    return Enter("viClear");
}

FAKE_EXPORT ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[]) {
    if (ViStatus failure = Enter("viStatusDesc"))
        return failure;
    if (status != VI_ERROR_TMO) {
        // As a vendor library does: a warning that the status is unknown.
        std::snprintf(desc, 256, "Unknown status");
        return VI_WARN_UNKNOWN_STATUS;
    }
    std::snprintf(desc, 256, "fake VISA: timeout");
    return VI_SUCCESS;
}
