// Stands in for the two libraries ConnectLive loads: a FakeVisa and a
// FakeDriver, handed to what connects. Tests may make a library fail to
// load, or null entries of either binding, before connecting.
#pragma once

#include <string>

#include "instrument/ConnectLive.h"
#include "support/FakeDriver.h"
#include "support/FakeVisa.h"

class FakeLiveLibraries final : public CLiveLibraries {
public:
    bool LoadVisa(std::string& file) override {
        file = visaFile;
        return visaLoads;
    }
    bool LoadDriver(std::string& file) override {
        file = driverFile;
        return driverLoads;
    }
    VisaBinding Visa() override { return visaBinding; }
    DriverBinding Driver() override { return driverBinding; }

    FakeVisa visa;
    FakeDriver driver;
    std::string visaFile = "fake-visa.so";
    std::string driverFile = "fake-driver.so";
    bool visaLoads = true;
    bool driverLoads = true;
    VisaBinding visaBinding = visa.Binding();
    DriverBinding driverBinding = driver.Binding();
};
