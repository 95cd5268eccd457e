#include "instrument/ConnectLive.h"

#include "app/SfpApp.h"

// Until the live path exists every start ends in the emulation.
void ConnectLive(SfpApp& app) { app.UseEmulation(); }
