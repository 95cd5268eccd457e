// How failures reach the operator on the live path: errors the instrument
// queues, an instrument that stops answering, and one that goes away. The
// real driver and VISA libraries against the simulator, over both
// transports; the operator is a recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/LiveRig.h"
#include "instrument/ReportInstrumentError.h"
#include "support/CodeNumbers.h"
#include "support/RecordingOperator.h"

namespace {

class LiveFailure : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start({"--firmware", "7.3.1"})) << rig.Error(); }

    // Runs `operation`; the status it raised with, or 0 when it did not raise.
    template <class Operation> int32_t Raised(CInstrument& instrument, Operation operation) {
        try {
            operation();
        } catch (const InstrumentError&) {
            return instrument.GetLastStatus();
        }
        return 0;
    }

    RecordingOperator op;
    LiveRig rig{GetParam()};
};

TEST_P(LiveFailure, QueuedErrorsAreShownOldestFirstAndTheQueueIsEmptied) {
    auto live = rig.Open(op);
    ASSERT_TRUE(live) << rig.Error();
    live->SetVoltageUnit(Code(1), 1);
    // 9 V is beyond the 5.12 V the output gives; a name no list holds.
    EXPECT_EQ(Raised(*live, [&] { live->SetVoltage(9.0, 1); }), kStatusInstrumentReportsError);
    EXPECT_EQ(Raised(*live, [&] { live->SetUserFunction("NOSUCH", 1); }),
              kStatusInstrumentReportsError);
    ASSERT_EQ(rig.State()["errors"], "-222,-224");

    ReportInstrumentError(op, *live, live->GetLastStatus());

    EXPECT_EQ(op.messages, (std::vector<std::string>{
                               // both read after the last command sent
                               "Instrument reports error: -222 Data out of range, after "
                               "SOUR:FUNC:USER NOSUCH",
                               "Instrument reports error: -224 Illegal parameter value, after "
                               "SOUR:FUNC:USER NOSUCH",
                           }));
    EXPECT_EQ(op.beeps, 2);
    EXPECT_EQ(op.events.front(), "pause");
    EXPECT_EQ(op.events.back(), "resume");
    EXPECT_EQ(rig.State()["errors"], "");
    // The rejected amplitude left the instrument as it was, and the session
    // goes on.
    double amplitude = -1.0;
    live->GetVoltage(&amplitude);
    EXPECT_NEAR(amplitude, 0.316227766, 1e-8);
}

TEST_P(LiveFailure, StoppedInstrumentTimesOutAndTheLateReplyIsNeverTakenForTheNextAnswer) {
    auto live = rig.Open(op, 300);
    ASSERT_TRUE(live) << rig.Error();
    live->SetVoltageUnit(Code(1), 1);
    live->SetVoltage(1.25, 1);

    rig.Sim().Pause();
    double amplitude = -1.0;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Raised(*live, [&] { live->GetVoltage(&amplitude); }), kStatusTimeout);
    // The driver's own time-out (0.3 s), not the 10 s it opens sessions with.
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));
    ReportInstrumentError(op, *live, live->GetLastStatus());
    EXPECT_EQ(op.messages, std::vector<std::string>{"Time Out !"});
    EXPECT_EQ(op.beeps, 0);
    EXPECT_TRUE(op.timerRunning);

    // Woken up, the simulator answers the abandoned query, or (over VXI-11,
    // when the next message arrives before that answer was read) reports
    // it interrupted, as a message-exchange device must. Either way no late
    // answer is taken for a later query's.
    rig.Sim().Resume();
    op.messages.clear();
    int16_t function = -1;
    const int32_t status = Raised(*live, [&] { live->GetFunction(Out(&function)); });
    if (status != 0) {
        ASSERT_EQ(status, kStatusInstrumentReportsError);
        ReportInstrumentError(op, *live, status);
        EXPECT_EQ(op.messages,
                  std::vector<std::string>{
                      "Instrument reports error: -410 Query INTERRUPTED, after SOUR:FUNC?"});
        live->GetFunction(Out(&function));
    }
    EXPECT_EQ(function, 1);
    live->GetVoltage(&amplitude);
    EXPECT_DOUBLE_EQ(amplitude, 1.25);
    EXPECT_EQ(live->GetLastStatus(), 0);
}

TEST_P(LiveFailure, KilledInstrumentIsReportedAndLaterCallsFailAtOnce) {
    // A long time-out: a later call that waited for it would run past the
    // bound below.
    auto live = rig.Open(op, 20000);
    ASSERT_TRUE(live) << rig.Error();
    int16_t function = -1;
    live->GetFunction(Out(&function));
    ASSERT_EQ(function, 1);

    rig.Sim().Kill();
    const int32_t status = Raised(*live, [&] { live->GetFunction(Out(&function)); });
    EXPECT_LT(status, 0);
    EXPECT_NE(status, kStatusTimeout);
    ReportInstrumentError(op, *live, status);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_FALSE(op.messages[0].empty());
    EXPECT_EQ(function, 1) << "a failed query leaves the cached value";

    const auto start = std::chrono::steady_clock::now();
    double value = 0.0;
    EXPECT_LT(Raised(*live, [&] { live->GetVoltage(&value); }), 0);
    EXPECT_LT(Raised(*live, [&] { live->SetFunction(Code(2), 1); }), 0);
    EXPECT_LT(Raised(*live, [&] { live->SetVoltageOffset(0.5, 1); }), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Closing the session of a vanished instrument is quiet too.
    live.reset();
}

INSTANTIATE_TEST_SUITE_P(Live, LiveFailure, ::testing::Values(Transport::Socket, Transport::Vxi11),
                         [](const auto& info) { return TransportName(info.param); });

} // namespace
