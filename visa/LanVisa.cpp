// The C entry points of liblanvisa. Each one checks its handle and
// arguments, then hands the work to the session's transport. Nothing here
// prints: every outcome is a status.

#pragma GCC visibility push(default)
#include "visa.h"
#pragma GCC visibility pop

#include "LanConfig.h"
#include "ObjectTable.h"
#include "ResourceName.h"
#include "ResourcePattern.h"
#include "SocketSession.h"
#include "StatusDescription.h"
#include "Vxi11Session.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

using namespace lanvisa;

namespace {

// Used by viOpen when the caller gives a time-out of 0.
constexpr std::uint32_t kDefaultOpenTimeoutMs = 2000;

// desc may be null; otherwise it must have room for VI_FIND_BUFLEN characters. Longer text is cut,
// and the result is always terminated.
void copyDescriptor(const std::string& s, ViChar desc[]) {
    if (desc == nullptr)
        return;
    std::size_t n = s.size() < VI_FIND_BUFLEN - 1 ? s.size() : VI_FIND_BUFLEN - 1;
    std::memcpy(desc, s.data(), n);
    desc[n] = '\0';
}

// Runs f on the open session behind vi, under the session's I/O lock.
template <typename F> ViStatus withSession(ViObject vi, F f) {
    // This reference keeps the session alive even if viClose takes its handle out of the table
    // while f runs.
    std::shared_ptr<Session> s = ObjectTable::instance().session(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(s->ioMutex);
    // Looked at only once the lock is held: viClose may have closed the session while this call
    // was waiting for its turn.
    if (s->closed)
        return VI_ERROR_INV_OBJECT;
    return f(*s);
}

// Turns exceptions (out of memory, mostly) into statuses at the C boundary.
template <typename F> ViStatus guarded(F f) {
    try {
        // An exception must not leave an extern "C" function, whose caller may be C code that
        // cannot unwind it.
        return f();
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

} // namespace

extern "C" {

// Each call makes a manager of its own, so closing one leaves the sessions and find lists of the
// others alone.
ViStatus viOpenDefaultRM(ViPSession vi) {
    if (vi == nullptr)
        return VI_ERROR_INV_PARAMETER;
    return guarded([&] {
        *vi = ObjectTable::instance().addManager();
        return VI_SUCCESS;
    });
}

// Checks the manager, the name and the mode in that order, parses the name, connects with the
// transport it calls for and only then enters the session in the table. *vi is cleared beforehand,
// so it stays VI_NULL on every failure after that.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi) {
    if (vi == nullptr)
        return VI_ERROR_INV_PARAMETER;
    *vi = VI_NULL;
    return guarded([&]() -> ViStatus {
        ObjectTable& table = ObjectTable::instance();
        if (!table.isManager(sesn))
            return VI_ERROR_INV_OBJECT;
        if (name == nullptr)
            return VI_ERROR_INV_RSRC_NAME;
        // Any bit besides these two is refused. VI_LOAD_CONFIG is accepted, but nothing here acts
        // on it.
        if ((mode & ~static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK | VI_LOAD_CONFIG)) != 0)
            return VI_ERROR_INV_ACC_MODE;
        ResourceName rn;
        ViStatus st = ResourceName::parse(name, &rn);
        if (st != VI_SUCCESS)
            return st;
        // The open time-out bounds connecting and linking; 0 (the usual
        // VI_NULL of callers that take no lock) means the default.
        Deadline deadline = Deadline::after(timeout != 0 ? timeout : kDefaultOpenTimeoutMs);
        std::shared_ptr<Session> session;
        // "TCPIP::h::5025::SOCKET" goes to the raw TCP transport; any other name that parses is an
        // INSTR one and goes to VXI-11.
        if (rn.kind == ResourceName::Kind::Socket) {
            auto s = std::make_shared<SocketSession>(rn);
            st = s->open(deadline);
            session = s;
        } else {
            auto s = std::make_shared<Vxi11Session>(rn);
            st =
                s->open(LanConfig::loadPortmapperPort(), (mode & VI_EXCLUSIVE_LOCK) != 0, deadline);
            session = s;
        }
        if (st != VI_SUCCESS)
            return st;
        // The connection was made without the table's lock, so that a slow host does not hold up
        // calls on other handles. The manager may have gone in that time, so addSession() checks
        // it again.
        ViObject h = table.addSession(sesn, session);
        if (h == VI_NULL) // the manager was closed meanwhile
            return VI_ERROR_INV_OBJECT;
        *vi = h;
        return VI_SUCCESS;
    });
}

// Closing a manager closes all of its sessions as well. For a find list nothing is collected and
// removing the handle is all there is to do.
ViStatus viClose(ViObject vi) {
    if (vi == VI_NULL)
        return VI_WARN_NULL_OBJECT;
    return guarded([&]() -> ViStatus {
        std::vector<std::shared_ptr<Session>> toClose;
        if (!ObjectTable::instance().remove(vi, &toClose))
            return VI_ERROR_INV_OBJECT;
        // The handles are already out of the table, so new calls fail at the lookup. Taking
        // ioMutex waits for an operation still running, and the closed flag turns away calls that
        // had fetched the session earlier but not yet got the lock.
        for (auto& s : toClose) {
            std::lock_guard lock(s->ioMutex);
            if (!s->closed)
                s->close();
            s->closed = true;
        }
        return VI_SUCCESS;
    });
}

// Matches the expression against the configured descriptors alone; nothing is looked for on the
// network, so a resource found need not answer. vi, retCnt and desc may each be null.
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]) {
    if (vi != nullptr)
        *vi = VI_NULL;
    if (retCnt != nullptr)
        *retCnt = 0;
    return guarded([&]() -> ViStatus {
        ObjectTable& table = ObjectTable::instance();
        if (!table.isManager(sesn))
            return VI_ERROR_INV_OBJECT;
        if (expr == nullptr)
            return VI_ERROR_INV_EXPR;
        // Compiled before the configuration is loaded, so a bad expression costs no look at the
        // file.
        ResourcePattern pattern;
        ViStatus st = pattern.compile(expr);
        if (st != VI_SUCCESS)
            return st;
        auto list = std::make_shared<FindList>();
        const LanConfig config = LanConfig::load();
        for (const std::string& r : config.resources())
            if (pattern.matches(r))
                list->matches.push_back(r);
        if (list->matches.empty())
            return VI_ERROR_RSRC_NFOUND;
        copyDescriptor(list->matches[0], desc);
        // The first match has just been handed out, so viFindNext goes on from the second. With
        // three matches *retCnt is 3, two calls of viFindNext succeed and the third gives
        // VI_ERROR_RSRC_NFOUND.
        list->next = 1;
        if (retCnt != nullptr)
            *retCnt = static_cast<ViUInt32>(list->matches.size());
        // Without a place for the handle no list is kept, as the caller could neither read on nor
        // close it.
        if (vi != nullptr)
            *vi = table.addFindList(sesn, list);
        return VI_SUCCESS;
    });
}

ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
    return guarded([&]() -> ViStatus {
        std::shared_ptr<FindList> list = ObjectTable::instance().findList(vi);
        if (!list)
            return VI_ERROR_INV_OBJECT;
        // The position stays at the end, so further calls give the same status until the list is
        // closed.
        if (list->next >= list->matches.size())
            return VI_ERROR_RSRC_NFOUND;
        copyDescriptor(list->matches[list->next++], desc);
        return VI_SUCCESS;
    });
}

ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
    return guarded([&]() -> ViStatus {
        ObjectTable& table = ObjectTable::instance();
        std::shared_ptr<Session> s = table.session(vi);
        if (!s) {
            // Tells a live handle of another kind, which has no attributes here, from a handle
            // that is unknown or closed.
            if (table.isManager(vi) || table.findList(vi))
                return VI_ERROR_NSUP_ATTR;
            return VI_ERROR_INV_OBJECT;
        }
        if (attrValue == nullptr)
            return VI_ERROR_INV_PARAMETER;
        return s->getAttribute(attrName, attrValue);
    });
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
    return guarded([&]() -> ViStatus {
        ObjectTable& table = ObjectTable::instance();
        std::shared_ptr<Session> s = table.session(vi);
        if (!s) {
            // The same distinction as in viGetAttribute: a manager or find list is a valid object
            // without attributes.
            if (table.isManager(vi) || table.findList(vi))
                return VI_ERROR_NSUP_ATTR;
            return VI_ERROR_INV_OBJECT;
        }
        return s->setAttribute(attrName, attrValue);
    });
}

// desc must hold VI_FIND_BUFLEN characters. A code without a text still fills it, with the code in
// hexadecimal, and the warning tells the caller so.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
    (void)vi; // texts do not depend on the session; closed handles still get them
    if (desc == nullptr)
        return VI_ERROR_INV_PARAMETER;
    const char* text = statusDescription(status);
    if (text == nullptr) {
        std::snprintf(desc, VI_FIND_BUFLEN, "Unknown status code 0x%08X.",
                      static_cast<unsigned>(status));
        return VI_WARN_UNKNOWN_STATUS;
    }
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", text);
    return VI_SUCCESS;
}

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    // Cleared first, so that a call refused before any transfer reports 0 bytes.
    if (retCnt != nullptr)
        *retCnt = 0;
    return guarded([&] {
        return withSession(vi, [&](Session& s) -> ViStatus {
            // A null buffer is allowed when cnt is 0; that request still goes to the session.
            if (buf == nullptr && cnt > 0)
                return VI_ERROR_INV_PARAMETER;
            // Counted in a local because the caller may pass no retCnt. It is handed on whatever
            // the status, so bytes that came before a time-out are not lost to the caller.
            ViUInt32 n = 0;
            ViStatus st = s.read(buf, cnt, &n);
            if (retCnt != nullptr)
                *retCnt = n;
            return st;
        });
    });
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt != nullptr)
        *retCnt = 0;
    return guarded([&] {
        return withSession(vi, [&](Session& s) -> ViStatus {
            if (buf == nullptr && cnt > 0)
                return VI_ERROR_INV_PARAMETER;
            // As in viRead, the count is passed on with a failure too, so the caller can tell how
            // much was sent.
            ViUInt32 n = 0;
            ViStatus st = s.write(buf, cnt, &n);
            if (retCnt != nullptr)
                *retCnt = n;
            return st;
        });
    });
}

// The mask is passed on as it is; judging its bits is left to the session.
ViStatus viFlush(ViSession vi, ViUInt16 mask) {
    return guarded([&] { return withSession(vi, [&](Session& s) { return s.flush(mask); }); });
}

ViStatus viClear(ViSession vi) {
    return guarded([&] { return withSession(vi, [&](Session& s) { return s.clear(); }); });
}

ViStatus viReadSTB(ViSession vi, ViPUInt16 status) {
    return guarded([&] {
        return withSession(vi, [&](Session& s) -> ViStatus {
            // Tested inside withSession, so a bad handle is reported ahead of a null pointer.
            if (status == nullptr)
                return VI_ERROR_INV_PARAMETER;
            return s.readStatusByte(status);
        });
    });
}

} // extern "C"
