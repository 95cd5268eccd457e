/*
 * Answers and changes the attributes of a session. getAttribute() takes the settings from one
 * snapshot read without a lock, and the rest from the resource name and two hooks that the
 * transport overrides. setAttribute() changes attrs_ under attrMutex_ and publishes it again as
 * one packed word, which the next snapshot unpacks. What is supported depends on whether the
 * resource is a socket, and both methods have to agree on that.
 */
#include "Session.h"

#include <cstring>
#include <string>

namespace lanvisa {

namespace {

// The caller's buffer must have room for 256 bytes, at most 255 characters and the terminator: a
// string of 300 is cut to 255.
void copyString(const std::string& s, void* value) {
    auto* out = static_cast<ViChar*>(value);
    std::size_t n = s.size() < 255 ? s.size() : 255;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

// T fixes how many bytes are written, so it must match the variable the caller passes for that
// attribute. memcpy asks no alignment of value.
template <typename T> void store(void* value, T v) {
    std::memcpy(value, &v, sizeof v);
}

} // namespace

ViStatus Session::getAttribute(ViAttr attr, void* value) {
    SessionAttributes a = attributes();
    const bool socket = name_.kind == ResourceName::Kind::Socket;
    switch (attr) {
    case VI_ATTR_INTF_TYPE:
        store<ViUInt16>(value, VI_INTF_TCPIP);
        return VI_SUCCESS;
    case VI_ATTR_INTF_NUM:
        store<ViUInt16>(value, static_cast<ViUInt16>(name_.board));
        return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME:
        copyString(name_.canonical(), value);
        return VI_SUCCESS;
    case VI_ATTR_RSRC_CLASS:
        copyString(socket ? "SOCKET" : "INSTR", value);
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE:
        store<ViUInt32>(value, a.timeoutMs);
        return VI_SUCCESS;
    case LANVISA_ATTR_STALE_BYTES: {
        ViUInt64 count = 0;
        // The base class returns false, so the attribute is unsupported unless the transport
        // overrides staleBytes().
        if (!staleBytes(&count))
            return VI_ERROR_NSUP_ATTR;
        store<ViUInt64>(value, count);
        return VI_SUCCESS;
    }
    case VI_ATTR_TERMCHAR:
        store<ViUInt8>(value, a.termChar);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        store<ViBoolean>(value, a.termCharEnabled ? VI_TRUE : VI_FALSE);
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        store<ViBoolean>(value, a.sendEndEnabled ? VI_TRUE : VI_FALSE);
        return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN:
        store<ViBoolean>(value, a.suppressEndEnabled ? VI_TRUE : VI_FALSE);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_ADDR:
        copyString(peerAddress(), value);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_HOSTNAME:
        copyString(name_.host, value);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_PORT:
        if (!socket)
            return VI_ERROR_NSUP_ATTR;
        store<ViUInt16>(value, name_.port);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_DEVICE_NAME:
        if (socket)
            return VI_ERROR_NSUP_ATTR;
        copyString(name_.device, value);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_NODELAY:
        if (!socket)
            return VI_ERROR_NSUP_ATTR;
        // A constant, in step with setAttribute(), which accepts no other value.
        store<ViBoolean>(value, VI_TRUE);
        return VI_SUCCESS;
    default:
        // Includes VI_ATTR_SLOT, VI_ATTR_MANF_ID and VI_ATTR_MODEL_CODE, which
        // belong to VXI resources and have no meaning on TCPIP ones.
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus Session::setAttribute(ViAttr attr, ViAttrState value) {
    std::lock_guard lock(attrMutex_);
    // Whatever the outcome, readers see attrs_ as it is on the way out.
    struct Publish {
        Session& s;
        // publish is declared after lock and so destroyed before it: the store happens with
        // attrMutex_ still held, and two setters cannot publish in the wrong order. A refused
        // value just publishes the unchanged attrs_ again. The release pairs with the acquire in
        // attributes().
        ~Publish() { s.packed_.store(pack(s.attrs_), std::memory_order_release); }
    } publish{*this};
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        // Without this check the cast would turn 0x100000000 into a timeout of 0.
        if (value > 0xFFFFFFFFull)
            return VI_ERROR_NSUP_ATTR_STATE;
        attrs_.timeoutMs = static_cast<std::uint32_t>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        if (value > 0xFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        attrs_.termChar = static_cast<std::uint8_t>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_SUPPRESS_END_EN: {
        // Just the two defined values pass; 2 is refused, not taken as true.
        if (value != VI_TRUE && value != VI_FALSE)
            return VI_ERROR_NSUP_ATTR_STATE;
        bool on = value == VI_TRUE;
        if (attr == VI_ATTR_TERMCHAR_EN)
            attrs_.termCharEnabled = on;
        else if (attr == VI_ATTR_SEND_END_EN)
            attrs_.sendEndEnabled = on;
        else
            attrs_.suppressEndEnabled = on;
        return VI_SUCCESS;
    }
    case VI_ATTR_TCPIP_NODELAY:
        if (name_.kind != ResourceName::Kind::Socket)
            return VI_ERROR_NSUP_ATTR;
        // Always on: every message goes out as soon as it is written.
        return value == VI_TRUE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
    case VI_ATTR_TCPIP_PORT:
    case VI_ATTR_TCPIP_DEVICE_NAME:
        // An attribute that the resource kind lacks is unsupported, as in getAttribute(), not
        // read-only: setting the port gives VI_ERROR_ATTR_READONLY on a socket and
        // VI_ERROR_NSUP_ATTR on other kinds.
        if ((attr == VI_ATTR_TCPIP_PORT && name_.kind != ResourceName::Kind::Socket) ||
            (attr == VI_ATTR_TCPIP_DEVICE_NAME && name_.kind == ResourceName::Kind::Socket))
            return VI_ERROR_NSUP_ATTR;
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

} // namespace lanvisa
