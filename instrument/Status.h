// The statuses that the panel program tells apart. VISA's come first, each
// with the name VISA gives it (DriverCalls.cpp checks the values against the
// VISA header); then the driver's and the program's own. Every status the
// program compares with or stores is here, and nowhere else.
#pragma once

#include <cstdint>

// VI_ERROR_TMO: the call timed out (a cancelled call fails with it too).
inline constexpr int32_t kStatusTimeout = static_cast<int32_t>(0xBFFF0015u);
// VI_ERROR_IO: the transfer failed.
inline constexpr int32_t kStatusIo = static_cast<int32_t>(0xBFFF003Eu);
// VI_ERROR_CONN_LOST: the connection to the instrument is gone.
inline constexpr int32_t kStatusConnectionLost = static_cast<int32_t>(0xBFFF00A6u);
// VI_ERROR_NSUP_OPER: the loaded driver or VISA library lacks the function.
inline constexpr int32_t kStatusMissingFunction = static_cast<int32_t>(0xBFFF0067u);
// VI_ERROR_SYSTEM_ERROR: what a traced call that never returned shows.
inline constexpr int32_t kStatusSystemError = static_cast<int32_t>(0xBFFF0000u);
// VI_ERROR_INV_PARAMETER: a code that has no keyword; nothing was sent.
inline constexpr int32_t kStatusInvalidCode = static_cast<int32_t>(0xBFFF0078u);

// The driver's: the instrument's error queue holds an entry after the call.
inline constexpr int32_t kStatusInstrumentReportsError = static_cast<int32_t>(0xBFFC0D07u);

// The program's own: a catalog longer than the caller's buffer; not read.
inline constexpr int32_t kStatusCatalogTooLong = static_cast<int32_t>(0xBFFC0F01u);
// The program's own: a text that would split the command it is put into (a
// name with a semicolon or a control character); nothing was sent.
inline constexpr int32_t kStatusTextSplitsCommand = static_cast<int32_t>(0xBFFC0F02u);
