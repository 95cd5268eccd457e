/* The VISA types that kvx7720.h uses, under a name of the driver's own, so
 * that a program can include a vendor's visa.h as well. The types are those
 * of the standard 64-bit Linux VISA ABI; each typedef names the same type as
 * a vendor's, and C11 and C++ accept such a repeated typedef.
 */
#ifndef KVX7720_VISATYPES_H
#define KVX7720_VISATYPES_H

typedef signed int ViInt32;
typedef signed short ViInt16;
typedef unsigned int ViUInt32;
typedef unsigned short ViUInt16;
typedef char ViChar;
typedef float ViReal32;
typedef double ViReal64;
typedef ViUInt16 ViBoolean;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViChar* ViString;
typedef ViString ViRsrc;

typedef ViInt32* ViPInt32;
typedef ViInt16* ViPInt16;
typedef ViReal32* ViPReal32;
typedef ViReal64* ViPReal64;
typedef ViBoolean* ViPBoolean;
typedef ViSession* ViPSession;

#endif
