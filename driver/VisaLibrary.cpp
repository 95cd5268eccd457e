/*
 * Loads a VISA library with dlopen, resolves its entry points into a function table and forwards
 * the driver's VISA calls through that table. Open leads to DefaultRM, which leads to Load, so the
 * first open brings up the library and the resource manager on demand. The mutex covers loading,
 * the resource manager and the stored texts. The forwarding calls take no lock: they fetch the
 * table through an atomic pointer that stays null until a load has fully succeeded, and return a
 * status while it is null.
 */
#include "VisaLibrary.h"

#include "driver/kvx7720.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

namespace kvx7720 {

namespace {

// The folder this driver was loaded from, with a trailing slash.
std::string OwnFolder() {
    Dl_info info{};
    // dladdr maps the address of a function in this module to the file that contains it, so
    // "/opt/lib/x.so" yields "/opt/lib/". The result is empty when the lookup fails or the path
    // has no slash.
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

template <typename F> void Bind(void* handle, const char* name, F*& slot) {
    // A name that the library does not export leaves the slot null, which the checks in Load and
    // the optional calls depend on.
    slot = reinterpret_cast<F*>(dlsym(handle, name));
}

} // namespace

CVisaLibrary& CVisaLibrary::Instance() {
    static CVisaLibrary library;
    return library;
}

ViStatus CVisaLibrary::Load() {
    std::lock_guard lock(mutex_);
    if (loaded_)
        return VI_SUCCESS;

    std::string candidates[3];
    int count = 0;
    const char* configured = std::getenv("KVX7720_VISA_LIBRARY");
    // A variable that is set but empty counts as unset.
    if (configured != nullptr && *configured != '\0') {
        // An explicit choice is used or fails; it never falls back silently.
        candidates[count++] = configured;
    } else {
        candidates[count++] = "libvisa.so";
        candidates[count++] = OwnFolder() + KVX_PRIVATE_VISA_LIBRARY;
    }

    void* handle = nullptr;
    std::string tried;
    for (int i = 0; i < count && handle == nullptr; ++i) {
        // RTLD_NOW makes a library with unresolved functions fail here, where the next candidate
        // can still be tried, and not at a later call. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded afterwards.
        handle = dlopen(candidates[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            file_ = candidates[i];
        } else {
            // dlerror reports the latest failure and clears it, so it has to be read before the
            // next dlopen. The reasons are joined with "; " for LoadFailure.
            const char* why = dlerror();
            tried += tried.empty() ? "" : "; ";
            tried += why != nullptr ? why : candidates[i];
        }
    }
    if (handle == nullptr) {
        failure_ = "Unable to load the VISA library (" + tried + ")";
        return KVX7720_ERROR_VISA_LIBRARY;
    }

    // The table is filled in a local copy, so a library that fails the check below leaves
    // functions_ and table_ untouched and a later Load can start afresh.
    VisaFunctions f;
    Bind(handle, "viOpenDefaultRM", f.viOpenDefaultRM);
    Bind(handle, "viOpen", f.viOpen);
    Bind(handle, "viClose", f.viClose);
    Bind(handle, "viRead", f.viRead);
    Bind(handle, "viWrite", f.viWrite);
    Bind(handle, "viSetAttribute", f.viSetAttribute);
    Bind(handle, "viGetAttribute", f.viGetAttribute);
    Bind(handle, "viStatusDesc", f.viStatusDesc);
    Bind(handle, "viReadSTB", f.viReadSTB);
    Bind(handle, "viClear", f.viClear);

    // Without these the driver cannot work at all; the others are optional
    // and answer VI_ERROR_NSUP_OPER when absent.
    const std::pair<const char*, bool> required[] = {
        {"viOpenDefaultRM", f.viOpenDefaultRM != nullptr},
        {"viOpen", f.viOpen != nullptr},
        {"viClose", f.viClose != nullptr},
        {"viRead", f.viRead != nullptr},
        {"viWrite", f.viWrite != nullptr},
        {"viSetAttribute", f.viSetAttribute != nullptr},
    };
    for (const auto& [name, present] : required) {
        if (!present) {
            failure_ = "The VISA library " + file_ + " has no function " + name;
            file_.clear();
            // The handle stays loaded: the caller may hold sessions of it.
            return KVX7720_ERROR_VISA_FUNCTION;
        }
    }
    functions_ = f;
    loaded_ = true;
    // The pointer is published after functions_ is complete. This release store pairs with the
    // acquire load in Functions, so a thread that sees the pointer also sees the filled table.
    table_.store(&functions_, std::memory_order_release);
    failure_.clear();
    return VI_SUCCESS;
}

ViStatus CVisaLibrary::DefaultRM(ViSession* rm) {
    // Load must run before the lock is taken, because it locks the same non-recursive mutex.
    // Nothing can be undone in between, as loaded_ never returns to false.
    ViStatus status = Load();
    if (status < VI_SUCCESS)
        return status;
    std::lock_guard lock(mutex_);
    // The lock is held across the open, so two threads cannot each open a resource manager. A
    // failed open leaves rmOpen_ false, and the next call tries again.
    if (!rmOpen_) {
        ViSession session = VI_NULL;
        status = functions_.viOpenDefaultRM(&session);
        if (status < VI_SUCCESS)
            return status;
        rm_ = session;
        rmOpen_ = true;
    }
    *rm = rm_;
    return VI_SUCCESS;
}

std::string CVisaLibrary::LoadFailure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::string CVisaLibrary::LoadedFile() {
    std::lock_guard lock(mutex_);
    return file_;
}

const VisaFunctions* CVisaLibrary::Functions() {
    return table_.load(std::memory_order_acquire);
}

ViStatus CVisaLibrary::Open(ViConstRsrc name, ViUInt32 openTimeout, ViSession* vi) {
    ViSession rm = VI_NULL;
    ViStatus status = DefaultRM(&rm);
    if (status < VI_SUCCESS)
        return status;
    // Functions cannot be null here, since DefaultRM succeeds only after Load has published the
    // table.
    return Functions()->viOpen(rm, name, VI_NO_LOCK, openTimeout, vi);
}

// Sessions exist only after a successful Load, so the required functions
// below are present whenever a caller has a session to pass.
ViStatus CVisaLibrary::Close(ViObject vi) {
    const VisaFunctions* f = Functions();
    return f ? f->viClose(vi) : KVX7720_ERROR_VISA_LIBRARY;
}

ViStatus CVisaLibrary::Read(ViSession vi, ViPBuf buf, ViUInt32 count, ViUInt32* got) {
    const VisaFunctions* f = Functions();
    return f ? f->viRead(vi, buf, count, got) : KVX7720_ERROR_VISA_LIBRARY;
}

ViStatus CVisaLibrary::Write(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* done) {
    const VisaFunctions* f = Functions();
    return f ? f->viWrite(vi, buf, count, done) : KVX7720_ERROR_VISA_LIBRARY;
}

ViStatus CVisaLibrary::SetAttribute(ViObject vi, ViAttr attr, ViAttrState value) {
    const VisaFunctions* f = Functions();
    return f ? f->viSetAttribute(vi, attr, value) : KVX7720_ERROR_VISA_LIBRARY;
}

ViStatus CVisaLibrary::GetAttribute(ViObject vi, ViAttr attr, void* value) {
    const VisaFunctions* f = Functions();
    if (f == nullptr)
        return KVX7720_ERROR_VISA_LIBRARY;
    // Two failures stay distinct: no library loaded gives the driver's own status, while a loaded
    // library without this optional function gives VI_ERROR_NSUP_OPER. StatusDesc, ReadSTB and
    // Clear follow the same pattern.
    return f->viGetAttribute ? f->viGetAttribute(vi, attr, value) : VI_ERROR_NSUP_OPER;
}

ViStatus CVisaLibrary::StatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
    const VisaFunctions* f = Functions();
    if (f == nullptr)
        return KVX7720_ERROR_VISA_LIBRARY;
    return f->viStatusDesc ? f->viStatusDesc(vi, status, desc) : VI_ERROR_NSUP_OPER;
}

ViStatus CVisaLibrary::ReadSTB(ViSession vi, ViUInt16* stb) {
    const VisaFunctions* f = Functions();
    if (f == nullptr)
        return KVX7720_ERROR_VISA_LIBRARY;
    return f->viReadSTB ? f->viReadSTB(vi, stb) : VI_ERROR_NSUP_OPER;
}

ViStatus CVisaLibrary::Clear(ViSession vi) {
    const VisaFunctions* f = Functions();
    if (f == nullptr)
        return KVX7720_ERROR_VISA_LIBRARY;
    return f->viClear ? f->viClear(vi) : VI_ERROR_NSUP_OPER;
}

} // namespace kvx7720
