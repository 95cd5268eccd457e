// The VISA library and the driver as the program finds them, bound for a
// benchmark that builds its live instrument itself.
#pragma once

#include "instrument/DriverBinding.h"
#include "instrument/LibraryPaths.h"
#include "instrument/VisaBinding.h"

#include <cstdio>
#include <string>

struct BenchLibraries {
    DriverBinding driver;
    VisaBinding visa;
    bool ok = false;
};

inline BenchLibraries LoadBenchLibraries() {
    BenchLibraries l;
    std::string visaFile, driverFile;
    void* visaHandle = OpenVisaLibrary(visaFile);
    void* driverHandle = OpenDriverLibrary(driverFile);
    if (!visaHandle || !driverHandle) {
        std::fprintf(stderr, "cannot load %s or %s\n", visaFile.c_str(), driverFile.c_str());
        return l;
    }
    l.visa = BindVisa(visaHandle);
    l.driver = BindDriver(driverHandle);
    l.ok = l.driver.HasSessionSetup();
    return l;
}
