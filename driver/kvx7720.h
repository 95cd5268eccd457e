/* The kvx7720 instrument driver's C interface.
 *
 * Every function returns a VISA status: 0 success, positive a warning,
 * negative an error. `vi` is the VISA session that kvx7720_init opened;
 * callers may use it with viWrite and viRead directly.
 */
#ifndef KVX7720_H
#define KVX7720_H

#include "kvx7720_visatypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The driver's status for an error that the instrument reported (its
 * event-status register showed an error after a command or query). The
 * error queue is left for kvx7720_error_query. */
#define KVX7720_INSTR_ERROR_DETECTED ((ViStatus)0xBFFC0D07L)

/* The driver's own statuses, in the instrument-driver range. */
#define KVX7720_ERROR_PARAMETER1 ((ViStatus)0xBFFC0001L) /* argument 1 invalid */
#define KVX7720_ERROR_PARAMETER2 ((ViStatus)0xBFFC0002L)
#define KVX7720_ERROR_PARAMETER3 ((ViStatus)0xBFFC0003L)
#define KVX7720_ERROR_PARAMETER4 ((ViStatus)0xBFFC0004L)
/* *IDN? names another instrument. */
#define KVX7720_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011L)
/* The reply is not what was asked for (not a number, out of range). */
#define KVX7720_ERROR_INV_RESPONSE ((ViStatus)0xBFFC0012L)
/* No VISA library could be loaded, or it lacks a function the driver needs. */
#define KVX7720_ERROR_VISA_LIBRARY ((ViStatus)0xBFFC0D01L)
#define KVX7720_ERROR_VISA_FUNCTION ((ViStatus)0xBFFC0D02L)
/* A string reply was cut to the caller's buffer; its rest was read and dropped. */
#define KVX7720_WARN_REPLY_TRUNCATED ((ViStatus)0x3FFC0D01L)

/* The final `flag` of the command functions: 0 sends that one command without
 * error detection (no "*ESR?" rides with it, nothing is read back); any other
 * value keeps the detection that kvx7720_errorQueryDetect switched on. An
 * error left in the event-status register by an unchecked command shows at the
 * next checked one. */

ViStatus kvx7720_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViPSession vi);
ViStatus kvx7720_close(ViSession vi);
ViStatus kvx7720_reset(ViSession vi);
/* The time-out in milliseconds of each later call: one deadline for all the
 * reads and writes of the call, and for bringing a session that a late reply
 * left out of step back into step. */
ViStatus kvx7720_timeOut(ViSession vi, ViInt32 timeOut);
ViStatus kvx7720_errorQueryDetect(ViSession vi, ViBoolean errorQueryDetect);

ViStatus kvx7720_cmd(ViSession vi, ViString command);
ViStatus kvx7720_cmdInt(ViSession vi, ViString command, ViInt32 value, ViInt32 flag);
ViStatus kvx7720_cmdReal(ViSession vi, ViString command, ViReal64 value, ViInt32 flag);
ViStatus kvx7720_cmdString(ViSession vi, ViString command, ViString value, ViInt32 flag);

ViStatus kvx7720_cmdInt16_Q(ViSession vi, ViString query, ViPInt16 value);
ViStatus kvx7720_cmdInt32_Q(ViSession vi, ViString query, ViPInt32 value);
ViStatus kvx7720_cmdReal32_Q(ViSession vi, ViString query, ViPReal32 value);
ViStatus kvx7720_cmdReal64_Q(ViSession vi, ViString query, ViPReal64 value);
/* Reads the reply into `value`, at most size - 1 characters, always
 * terminated. A trailing line feed is left in place. A longer reply is cut
 * and gives KVX7720_WARN_REPLY_TRUNCATED. The reply is read straight into
 * `value`: a failing status leaves the text in it as it was (an empty text
 * when the former one was longer than 256 characters), while the bytes
 * beyond that text may have been written. */
ViStatus kvx7720_cmdString_Q(ViSession vi, ViString query, ViInt32 size, ViChar value[]);

ViStatus kvx7720_opc_Q(ViSession vi, ViPBoolean complete);
ViStatus kvx7720_readStatusByte_Q(ViSession vi, ViPInt16 statusByte);

/* The message buffers below hold 256 characters. */
ViStatus kvx7720_self_test(ViSession vi, ViPInt16 result, ViChar message[]);
ViStatus kvx7720_error_query(ViSession vi, ViPInt32 code, ViChar message[]);
ViStatus kvx7720_error_message(ViSession vi, ViStatus status, ViChar message[]);
ViStatus kvx7720_revision_query(ViSession vi, ViChar driverRevision[], ViChar firmwareRevision[]);

#ifdef __cplusplus
}
#endif

#endif
