// The VISA library the driver talks through, loaded at run time so that the
// driver uses the same library as its caller: $KVX7720_VISA_LIBRARY when set,
// else the system's libvisa.so when the loader finds one, else the
// liblanvisa.so installed in the private folder kvx7720/ beside the driver
// (KVX_PRIVATE_VISA_LIBRARY, relative to the driver's own folder). Every VISA
// call goes through the function table filled from it; a missing library or
// function is a status, never a crash.
#ifndef KVX7720_VISALIBRARY_H
#define KVX7720_VISALIBRARY_H

#include "visa/visa.h"

#include <atomic>
#include <mutex>
#include <string>

namespace kvx7720 {

struct VisaFunctions {
    ViStatus (*viOpenDefaultRM)(ViPSession) = nullptr;
    ViStatus (*viOpen)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession) = nullptr;
    ViStatus (*viClose)(ViObject) = nullptr;
    ViStatus (*viRead)(ViSession, ViPBuf, ViUInt32, ViPUInt32) = nullptr;
    ViStatus (*viWrite)(ViSession, ViConstBuf, ViUInt32, ViPUInt32) = nullptr;
    ViStatus (*viSetAttribute)(ViObject, ViAttr, ViAttrState) = nullptr;
    ViStatus (*viGetAttribute)(ViObject, ViAttr, void*) = nullptr;
    ViStatus (*viStatusDesc)(ViObject, ViStatus, ViChar[]) = nullptr;
    ViStatus (*viReadSTB)(ViSession, ViPUInt16) = nullptr;
    ViStatus (*viClear)(ViSession) = nullptr;
};

class CVisaLibrary {
public:
    static CVisaLibrary& Instance();

    // Loads the library on first use (and again after a failed attempt);
    // VI_SUCCESS, KVX7720_ERROR_VISA_LIBRARY or KVX7720_ERROR_VISA_FUNCTION.
    ViStatus Load();
    // Opens the default resource manager once per process.
    ViStatus DefaultRM(ViSession* rm);
    // What the last failed Load tried, for the error message.
    std::string LoadFailure();
    // The file that was loaded, empty before a successful Load.
    std::string LoadedFile();

    ViStatus Open(ViConstRsrc name, ViUInt32 openTimeout, ViSession* vi);
    ViStatus Close(ViObject vi);
    ViStatus Read(ViSession vi, ViPBuf buf, ViUInt32 count, ViUInt32* got);
    ViStatus Write(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* done);
    ViStatus SetAttribute(ViObject vi, ViAttr attr, ViAttrState value);
    ViStatus GetAttribute(ViObject vi, ViAttr attr, void* value);
    ViStatus StatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
    ViStatus ReadSTB(ViSession vi, ViUInt16* stb);
    ViStatus Clear(ViSession vi);

private:
    CVisaLibrary() = default;
    // The functions of a loaded library, or null before.
    const VisaFunctions* Functions();

    std::mutex mutex_;
    bool loaded_ = false;
    VisaFunctions functions_;
    // &functions_ once loaded: the table never changes after that, so the
    // calls of every session read it without the lock.
    std::atomic<const VisaFunctions*> table_{nullptr};
    std::string failure_;
    std::string file_;
    bool rmOpen_ = false;
    ViSession rm_ = VI_NULL;
};

} // namespace kvx7720

#endif
