// The live half of connecting: loads the VISA and driver libraries, finds the
// generator among the VISA resources (or opens the one named with -a), opens
// a driver session and installs a CLiveInstrument in the application object.
// Every failure is shown to the operator and ends in the emulation.
#pragma once

class SfpApp;

void ConnectLive(SfpApp& app);
