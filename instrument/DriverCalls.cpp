#include "instrument/DriverCalls.h"

namespace {

// The driver's functions take text as plain char pointers but never write
// through them.
char* Text(const char* s) {
    return const_cast<char*>(s);
}

using Value = DriverCallInfo::Value;

} // namespace

CDriverCalls::CDriverCalls(ViSession session, const DriverBinding& driverBinding,
                           const VisaBinding& visaBinding)
    : vi(session), driver(driverBinding), visa(visaBinding) {}

int32_t CDriverCalls::Cmd(const char* command) {
    DriverCallInfo call{.function = "kvx7720_cmd", .command = command};
    return Run(call, [&] {
        return driver.cmd ? driver.cmd(vi, Text(command)) : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::CmdInt(const char* command, int32_t value, int32_t flag) {
    DriverCallInfo call{.function = "kvx7720_cmdInt",
                    .command = command,
                    .parameter = Value::Int32,
                    .intParameter = value,
                    .flag = flag};
    return Run(call, [&] {
        return driver.cmdInt ? driver.cmdInt(vi, Text(command), value, flag)
                             : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::CmdReal(const char* command, double value, int32_t flag) {
    DriverCallInfo call{.function = "kvx7720_cmdReal",
                    .command = command,
                    .parameter = Value::Real,
                    .realParameter = value,
                    .flag = flag};
    return Run(call, [&] {
        return driver.cmdReal ? driver.cmdReal(vi, Text(command), value, flag)
                              : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::CmdString(const char* command, const char* parameter, int32_t flag) {
    DriverCallInfo call{.function = "kvx7720_cmdString",
                    .command = command,
                    .parameter = Value::Text,
                    .textParameter = parameter,
                    .flag = flag};
    return Run(call, [&] {
        return driver.cmdString ? driver.cmdString(vi, Text(command), Text(parameter), flag)
                                : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::CmdInt16Q(const char* query, int16_t* value) {
    DriverCallInfo call{
        .function = "kvx7720_cmdInt16_Q", .command = query, .reply = Value::Int16, .replyAt = value};
    return Run(call, [&] {
        return driver.cmdInt16_Q ? driver.cmdInt16_Q(vi, Text(query), value)
                                 : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::CmdReal64Q(const char* query, double* value) {
    DriverCallInfo call{
        .function = "kvx7720_cmdReal64_Q", .command = query, .reply = Value::Real, .replyAt = value};
    return Run(call, [&] {
        return driver.cmdReal64_Q ? driver.cmdReal64_Q(vi, Text(query), value)
                                  : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::CmdStringQ(const char* query, int32_t size, char* buffer) {
    DriverCallInfo call{.function = "kvx7720_cmdString_Q",
                    .command = query,
                    .parameter = Value::Int32,
                    .intParameter = size,
                    .reply = Value::Text,
                    .replyAt = buffer};
    return Run(call, [&] {
        return driver.cmdString_Q ? driver.cmdString_Q(vi, Text(query), size, buffer)
                                  : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::OpcQ(ViBoolean* complete) {
    DriverCallInfo call{.function = "kvx7720_opc_Q", .reply = Value::Boolean, .replyAt = complete};
    return Run(call,
               [&] { return driver.opc_Q ? driver.opc_Q(vi, complete) : kStatusMissingFunction; });
}

int32_t CDriverCalls::ReadStatusByteQ(int16_t* statusByte) {
    DriverCallInfo call{
        .function = "kvx7720_readStatusByte_Q", .reply = Value::Int16, .replyAt = statusByte};
    return Run(call, [&] {
        return driver.readStatusByte_Q ? driver.readStatusByte_Q(vi, statusByte)
                                       : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::Reset() {
    DriverCallInfo call{.function = "kvx7720_reset"};
    return Run(call, [&] { return driver.reset ? driver.reset(vi) : kStatusMissingFunction; });
}

int32_t CDriverCalls::SelfTest(int16_t* result, char* message) {
    DriverCallInfo call{.function = "kvx7720_self_test", .reply = Value::Text, .replyAt = message};
    return Run(call, [&] {
        return driver.self_test ? driver.self_test(vi, result, message) : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::ErrorQuery(int32_t* number, char* message) {
    DriverCallInfo call{.function = "kvx7720_error_query",
                        .reply = Value::Text,
                        .replyAt = message,
                        .codeAt = number};
    return Run(call, [&] {
        return driver.error_query ? driver.error_query(vi, number, message)
                                  : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::ErrorMessage(int32_t status, char* message) {
    DriverCallInfo call{.function = "kvx7720_error_message",
                    .parameter = Value::Int32,
                    .intParameter = status,
                    .reply = Value::Text,
                    .replyAt = message};
    return Run(call, [&] {
        return driver.error_message ? driver.error_message(vi, status, message)
                                    : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::RevisionQuery(char* driverRevision, char* firmwareRevision) {
    DriverCallInfo call{
        .function = "kvx7720_revision_query", .reply = Value::Text, .replyAt = firmwareRevision};
    return Run(call, [&] {
        return driver.revision_query ? driver.revision_query(vi, driverRevision, firmwareRevision)
                                     : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::Close() {
    DriverCallInfo call{.function = "kvx7720_close"};
    return Run(call, [&] { return driver.close ? driver.close(vi) : kStatusMissingFunction; });
}

int32_t CDriverCalls::VisaWrite(const char* bytes, uint32_t count, uint32_t* written) {
    DriverCallInfo call{.function = "viWrite", .command = bytes};
    return Run(call, [&] {
        return visa.write ? visa.write(vi, reinterpret_cast<ViConstBuf>(bytes), count, written)
                          : kStatusMissingFunction;
    });
}

int32_t CDriverCalls::VisaRead(char* buffer, uint32_t count, uint32_t* got) {
    DriverCallInfo call{
        .function = "viRead", .reply = Value::Text, .replyAt = buffer, .countAt = got};
    return Run(call, [&] {
        return visa.read ? visa.read(vi, reinterpret_cast<ViPBuf>(buffer), count, got)
                         : kStatusMissingFunction;
    });
}
