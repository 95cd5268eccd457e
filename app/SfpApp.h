// The application object: the settings record, the instrument in use, the
// panel objects and what is known of the opened resource. Exactly one exists
// while the program runs; tests make their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/InstrumentSettings.h"
#include "instrument/Instrument.h"
#include "panels/Panel.h"

class CWaveDlg;

inline constexpr uint32_t kActiveColourLive = 0x00FF00;      // RGB(0, 255, 0)
inline constexpr uint32_t kActiveColourEmulated = 0x404040;  // RGB(64, 64, 64)

class SfpApp {
public:
    // Becomes the current application object until it is destroyed.
    explicit SfpApp(CommandLine commandLine = CommandLine());
    ~SfpApp();
    SfpApp(const SfpApp&) = delete;
    SfpApp& operator=(const SfpApp&) = delete;

    static SfpApp& Instance();

    // Connects to the generator, live or emulated; sets `instrument` once.
    void ConnectInstrument();
    // Falls back to the in-memory emulation.
    void UseEmulation();
    // The VXI slot of a live instrument, -1 in the emulation.
    int32_t GetVxiSlot() const;
    // Deletes every panel object, then the instrument.
    void DeleteInstrumentAndPanels();
    // Whether the command line holds the switch "/x" or "-x".
    bool HasSwitch(char letter) const { return commandLine.HasSwitch(letter); }

    InstrumentSettings settings;
    std::unique_ptr<CInstrument> instrument;
    std::vector<std::unique_ptr<CPanel>> panels;
    CPanel* currentPanel = nullptr;
    CWaveDlg* waveformDialog = nullptr;  // owned by the frame
    uint32_t activeColour = 0;           // 0xRRGGBB
    int32_t vxiSlot = 0;
    std::string resourceName = "?";
    CommandLine commandLine;

private:
    SfpApp* previous = nullptr;
};
