#include "instrument/ReportInstrumentError.h"

#include <cstdio>
#include <string>

#include "app/SfpApp.h"
#include "instrument/Operator.h"

namespace {
constexpr int kMaxReportedErrors = 100;
}

void ReportInstrumentError(int32_t status) {
    ReportInstrumentError(*SfpApp::Instance().instrument, status);
}

void ReportInstrumentError(CInstrument& instrument, int32_t status) {
    COperator& op = Operator();
    op.PausePollTimer();
    if (status == kStatusInstrumentReportsError) {
        instrument.Reserved9();
        // A real queue is short; the bound keeps a peer that never reports an
        // empty queue from holding the operator in message boxes for ever.
        for (int shown = 0; shown < kMaxReportedErrors; ++shown) {
            int32_t code = 0;
            const char* message = instrument.ErrorQuery(&code);
            if (message == nullptr || code == 0)
                break;
            char text[301];
            std::snprintf(text, sizeof text, "Instrument reports error: %s", message);
            op.Beep();
            op.ShowMessage(text);
        }
    } else if (status == kStatusTimeout) {
        instrument.Reserved9();
        op.ShowMessage("Time Out !");
    } else if (const char* message = instrument.ErrorMessage(status)) {
        op.ShowMessage(message);
    }
    op.ResumePollTimer();
}
