/* A minimal VISA library for loading tests: the resource manager opens and
 * the search finds nothing. Built once complete and once without viFindNext,
 * to load through dlopen in place of a real VISA library. */
#include "visa/visa.h"

ViStatus viOpenDefaultRM(ViPSession vi) {
    *vi = 1;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]) {
    (void)sesn;
    (void)expr;
    (void)vi;
    (void)desc;
    *retCnt = 0;
    return VI_ERROR_RSRC_NFOUND;
}

#ifndef STUB_WITHOUT_FIND_NEXT
ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
    (void)vi;
    (void)desc;
    return VI_ERROR_RSRC_NFOUND;
}
#endif

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi) {
    (void)sesn;
    (void)name;
    (void)mode;
    (void)timeout;
    (void)vi;
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus viClose(ViObject vi) {
    (void)vi;
    return VI_SUCCESS;
}

ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
    (void)vi;
    (void)attrName;
    (void)attrValue;
    return VI_ERROR_INV_OBJECT;
}

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    (void)vi;
    (void)buf;
    (void)cnt;
    *retCnt = 0;
    return VI_ERROR_INV_OBJECT;
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    (void)vi;
    (void)buf;
    (void)cnt;
    *retCnt = 0;
    return VI_ERROR_INV_OBJECT;
}
