/* The VISA I/O library's C interface, as far as this project uses it.
 *
 * Written from the published VISA C signatures and status values so that a
 * vendor VISA library (libvisa.so) can be loaded in place of liblanvisa.so:
 * the types keep the standard 64-bit Linux ABI (ViUInt32 is 32 bits wide,
 * ViAttrState is 64 bits wide).
 */
#ifndef KVX_VISA_H
#define KVX_VISA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t ViUInt64;
typedef int64_t ViInt64;
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef char ViChar;
typedef unsigned char ViByte;
typedef float ViReal32;
typedef double ViReal64;
/* Sixteen bits wide, so a C++ bool or an int is the wrong size behind a ViPBoolean: the library
   writes two bytes through it. */
typedef ViUInt16 ViBoolean;
/* Signed, and that carries the result class: error codes have the top bit set and turn negative,
   while completion and warning codes are zero or more. VI_ERROR_TMO is -1073807339, so status < 0
   tests for failure. */
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
/* Sessions and find lists are both plain ViObject numbers, so the compiler does not notice when
   one is passed for the other. */
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
typedef ViUInt64 ViAttrState;

typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
typedef ViByte* ViPBuf;

typedef ViUInt64* ViPUInt64;
typedef ViInt64* ViPInt64;
typedef ViUInt32* ViPUInt32;
typedef ViInt32* ViPInt32;
typedef ViUInt16* ViPUInt16;
typedef ViInt16* ViPInt16;
typedef ViReal32* ViPReal32;
typedef ViReal64* ViPReal64;
typedef ViBoolean* ViPBoolean;
typedef ViSession* ViPSession;
typedef ViFindList* ViPFindList;
/* Untyped because the width depends on the attribute: the variable behind it must have the
   attribute's own type. */
typedef void* ViPAttrState;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
/* Size for the desc buffers, terminator included. The calls that fill desc take no length, so a
   shorter buffer would be overrun. */
#define VI_FIND_BUFLEN 256

/* Completion and warning codes. */
#define VI_SUCCESS ((ViStatus)0)
/* Completion codes other than VI_SUCCESS are positive, so comparing a read's result with
   VI_SUCCESS alone would take a read ended by the termination character, or by a full buffer, for
   a failure. */
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005L)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006L)
#define VI_SUCCESS_DEV_NPRESENT ((ViStatus)0x3FFF007DL)
#define VI_WARN_NULL_OBJECT ((ViStatus)0x3FFF0082L)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084L)
#define VI_WARN_UNKNOWN_STATUS ((ViStatus)0x3FFF0085L)

/* Error codes. */
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000L)
/* The cast matters: with a 64-bit long, 0xBFFF000EL is a positive number and would never equal the
   negative ViStatus that a call returns. */
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EL)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000FL)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010L)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011L)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012L)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013L)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015L)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030L)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016L)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DL)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001EL)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001FL)
#define VI_ERROR_RAW_WR_PROT_VIOL ((ViStatus)0xBFFF0034L)
#define VI_ERROR_RAW_RD_PROT_VIOL ((ViStatus)0xBFFF0035L)
#define VI_ERROR_OUTP_PROT_VIOL ((ViStatus)0xBFFF0036L)
#define VI_ERROR_INP_PROT_VIOL ((ViStatus)0xBFFF0037L)
#define VI_ERROR_BERR ((ViStatus)0xBFFF0038L)
#define VI_ERROR_INV_SETUP ((ViStatus)0xBFFF003AL)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003CL)
#define VI_ERROR_IO ((ViStatus)0xBFFF003EL)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072L)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078L)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067L)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003DL)
#define VI_ERROR_NSUP_MECH ((ViStatus)0xBFFF00A4L)
#define VI_ERROR_NIMPL_OPER ((ViStatus)0xBFFF0081L)
#define VI_ERROR_INV_LENGTH ((ViStatus)0xBFFF0083L)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6L)

/* Attributes. */
#define VI_ATTR_RSRC_CLASS ((ViAttr)0xBFFF0001UL)
/* The attributes here that start with 0xBFFF are strings: viGetAttribute writes text into the
   caller's buffer. Those starting with 0x3FFF are numbers or booleans. */
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002UL)
#define VI_ATTR_SEND_END_EN ((ViAttr)0x3FFF0016UL)
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018UL)
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001AUL)
#define VI_ATTR_SUPPRESS_END_EN ((ViAttr)0x3FFF0036UL)
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038UL)
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9UL)
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFUL)
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8UL)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171UL)
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176UL)
#define VI_ATTR_TCPIP_ADDR ((ViAttr)0xBFFF0195UL)
#define VI_ATTR_TCPIP_HOSTNAME ((ViAttr)0xBFFF0196UL)
#define VI_ATTR_TCPIP_PORT ((ViAttr)0x3FFF0197UL)
#define VI_ATTR_TCPIP_DEVICE_NAME ((ViAttr)0xBFFF0199UL)
#define VI_ATTR_TCPIP_NODELAY ((ViAttr)0x3FFF019AUL)

/* liblanvisa's own, read-only: the bytes of a TCPIP SOCKET session that the
 * instrument sent unasked and that a write discarded (a ViUInt64). Other
 * sessions answer VI_ERROR_NSUP_ATTR. */
#define LANVISA_ATTR_STALE_BYTES ((ViAttr)0x3FFFC001UL)

/* Interface types. */
#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4
#define VI_TMO_IMMEDIATE 0L
/* The largest ViUInt32, not a real duration. Test for it before doing arithmetic, since adding
   even 1 in 32 bits wraps to 0, which is VI_TMO_IMMEDIATE. */
#define VI_TMO_INFINITE 0xFFFFFFFFUL

/* Each mask is a single bit, so buffers can be combined: VI_READ_BUF | VI_WRITE_BUF is 3. All
   eight fit the ViUInt16 that viFlush takes. */
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128

/* Comes first: the session it returns is the sesn argument of viFindRsrc and viOpen. */
ViStatus viOpenDefaultRM(ViPSession vi);
/* Puts the first match in desc and the number of matches in retCnt; viFindNext steps through the
   others using the returned list, which viClose releases. */
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]);
ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi);
ViStatus viClose(ViObject vi);
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
/* Takes the value itself, widened to 64 bits, whereas viGetAttribute takes the address of a
   variable. */
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
/* Adds no terminating zero: only the first retCnt bytes of buf are valid, so text needs its end
   set by the caller. */
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viFlush(ViSession vi, ViUInt16 mask);
ViStatus viClear(ViSession vi);
ViStatus viReadSTB(ViSession vi, ViPUInt16 status);

#ifdef __cplusplus
}
#endif

#endif
