// What the program knows while it runs, shared by every panel: the operator,
// the settings record, the instrument in use and what is known of the opened
// resource. The application object is one; connecting fills it in, and each
// panel object is built with a reference to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "instrument/Instrument.h"
#include "instrument/Operator.h"
#include "instrument/StatusLine.h"
#include "instrument/TraceRecorder.h"
#include "settings/InstrumentSettings.h"

inline constexpr uint32_t kActiveColorLive = 0x00FF00;     // RGB(0, 255, 0)
inline constexpr uint32_t kActiveColorEmulated = 0x404040; // RGB(64, 64, 64)

struct AppState {
    // `op` must outlive the state: the instrument's last calls wait through it.
    explicit AppState(COperator& op) : op(op) {}

    // The VXI slot of a live instrument, -1 in the emulation.
    int32_t GetVxiSlot() const { return instrument && instrument->live ? vxiSlot : -1; }

    // The person at the desk: message boxes, file dialogs, the waits.
    COperator& op;
    InstrumentSettings settings;
    // The frame's status line: the last action's result and the run state.
    StatusLine status;
    // The live instrument's driver calls; it outlives the instrument, whose
    // last call (closing the session) it records too.
    CTraceRecorder trace;
    // Set once, when connecting ends, and kept until the frame goes.
    std::unique_ptr<CInstrument> instrument;
    uint32_t activeColour = 0; // 0xRRGGBB: the Main panel's Active lamp
    int32_t vxiSlot = 0;
    // The opened resource, upper case, without its "::INSTR" suffix.
    std::string resourceName = "?";
    // The descriptor exactly as it was opened; empty in the emulation.
    std::string openedDescriptor;
};
