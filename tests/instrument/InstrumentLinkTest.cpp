// The worker thread, the call rules and the owned-argument hand-off of the
// live instrument's driver calls, without Qt.
#include "instrument/InstrumentLink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instrument/ReportInstrumentError.h"
#include "support/BlockingWaiter.h"
#include "support/RecordingOperator.h"

using ::testing::ElementsAre;

namespace {

// A call that blocks on the worker until the test lets it go.
struct Gate {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

} // namespace

TEST(CallWorker, RunsCallsInOrderOffTheCallersThread) {
    CCallWorker worker;
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::shared_ptr<CPendingCall>> calls;
    for (int i = 0; i < 5; ++i)
        calls.push_back(worker.Submit([&, i] {
            const std::lock_guard lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            return -i;
        }));
    for (int i = 0; i < 5; ++i) {
        calls[i]->Wait();
        EXPECT_EQ(calls[i]->Status(), -i);
    }
    EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4));
    for (const auto id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front());
    }
}

TEST(CallWorker, WakeRunsOnceAtTheEndAndNeverAfterItWasCleared) {
    CCallWorker worker;
    Gate gate;
    auto call = worker.Submit([f = gate.released] {
        f.wait();
        return 7;
    });
    std::atomic<int> wakes{0};
    ASSERT_TRUE(call->SetWake([&] { ++wakes; }));
    EXPECT_FALSE(call->WaitFor(std::chrono::milliseconds(1)));
    EXPECT_TRUE(worker.Busy());
    gate.release.set_value();
    call->Wait();
    EXPECT_EQ(wakes.load(), 1);
    // An ended call keeps no wake.
    EXPECT_FALSE(call->SetWake([&] { ++wakes; }));

    Gate second;
    auto cleared = worker.Submit([f = second.released] {
        f.wait();
        return 0;
    });
    ASSERT_TRUE(cleared->SetWake([&] { ++wakes; }));
    cleared->ClearWake();
    second.release.set_value();
    cleared->Wait();
    EXPECT_EQ(wakes.load(), 1);
}

// A cancelled call goes on on the worker; what it writes later lands in its
// own copies, and the next call starts only after it has ended.
TEST(InstrumentLink, CancelledCallNeverWritesIntoTheCallerAndTheNextCallWaitsForIt) {
    RecordingOperator op;
    CInstrumentLink link(op);
    Gate gate;
    std::vector<std::string> driverSaw;
    std::mutex m;

    auto slowQuery = [&, f = gate.released](char* query, double* value) -> int32_t {
        f.wait();
        *value = 42.0;
        const std::lock_guard lock(m);
        driverSaw.push_back(query);
        return 0;
    };
    op.waitAnswers = {false}; // Cancel
    double answer = 1.5;
    {
        std::string query = "VOLT?";
        EXPECT_EQ(RunOwned(link, "GetVoltage", slowQuery, InText{query.c_str()},
                           OutValue<double>{&answer}),
                  kStatusTimeout);
        query.assign("XXXXX"); // the caller's text changes; the call has its own
    }
    EXPECT_EQ(answer, 1.5);
    EXPECT_THAT(op.instrumentWaits, ElementsAre("GetVoltage"));

    // Outside an action the next call tries again; it queues behind the
    // abandoned one, which the test lets end only now.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.release.set_value();
    });
    char buffer[8] = "old";
    const auto fill = [&](char* query, int32_t size, char* out) -> int32_t {
        const std::lock_guard lock(m);
        driverSaw.push_back(query);
        std::snprintf(out, static_cast<std::size_t>(size), "%s", "+1.0");
        return 0;
    };
    EXPECT_EQ(RunOwned(link, "GetFrequency", fill, InText{"FREQ?"}, int32_t{8},
                       OutText{buffer, sizeof buffer}),
              0);
    releaser.join();
    EXPECT_STREQ(buffer, "+1.0");
    EXPECT_EQ(answer, 1.5);
    EXPECT_THAT(driverSaw, ElementsAre("VOLT?", "FREQ?"));
}

// A call the operator cancels after it wrote its answer, while it still runs
// on the worker, hands nothing back: only a call that ended does.
TEST(InstrumentLink, ACallCancelledAfterItWroteLeavesTheCallersVariable) {
    std::promise<void> wrote;
    std::shared_future<void> written = wrote.get_future().share();
    class CancelOnceWritten final : public CCallWaiter {
    public:
        explicit CancelOnceWritten(std::shared_future<void> w) : written(std::move(w)) {}
        bool WaitForInstrument(const std::string&, CPendingCall&) override {
            written.wait();
            return false;
        }
        std::shared_future<void> written;
    } waiter(written);
    Gate gate;
    CInstrumentLink link(waiter);
    const auto writeThenBlock = [&wrote, f = gate.released](double* value) -> int32_t {
        *value = 42.0;
        wrote.set_value();
        f.wait();
        return 0;
    };
    double answer = 1.5;
    EXPECT_EQ(RunOwned(link, "GetVoltage", writeThenBlock, OutValue<double>{&answer}),
              kStatusTimeout);
    EXPECT_EQ(answer, 1.5);
    gate.release.set_value();
}

TEST(InstrumentLink, DirectModeRunsOnTheCallersThreadUnderTheSameRules) {
    BlockingWaiter waiter;
    CInstrumentLink link(waiter, CInstrumentLink::Mode::Direct);
    std::thread::id ranOn;
    int16_t value = 3;
    const auto query = [&](int16_t* out) -> int32_t {
        ranOn = std::this_thread::get_id();
        *out = 9;
        return kStatusTimeout;
    };
    const CActionScope action(&link.Gate());
    EXPECT_EQ(RunOwned(link, "Get", query, OutValue<int16_t>{&value}), kStatusTimeout);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(value, 9); // a call that ended writes back, failed or not
    int calls = 0;
    EXPECT_EQ(RunOwned(
                  link, "Get", [&](int16_t*) { return ++calls, 0; }, OutValue<int16_t>{&value}),
              kStatusTimeout);
    EXPECT_EQ(calls, 0);
}

// The gate's rules as sequences of calls and action ends: what each call
// meets, and which failures are reported.
TEST(CallGate, OneWaitAndOneReportPerAction) {
    constexpr int32_t kOther = -1073807343;
    struct Step {
        char kind; // 'c' call with status, 'e' end the action and begin the next, 'x' exempt call
        int32_t status;
        int32_t expectBlocked; // what Blocked() said before the call
        bool expectReported;   // TakeReport for a failing status
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a time-out fails the rest of the action at once, one report",
         {{'c', kStatusTimeout, 0, true},
          {'c', 0, kStatusTimeout, false},
          {'c', 0, kStatusTimeout, false},
          {'e', 0, 0, false},
          {'c', 0, 0, false}}},
        {"other errors do not end the action and are each reported",
         {{'c', kOther, 0, true},
          {'c', kStatusInstrumentReportsError, 0, true},
          {'c', 0, 0, false}}},
        {"an exempt time-out (the companion probe) does not end the action",
         {{'x', kStatusTimeout, 0, true},
          {'c', 0, 0, false},
          {'c', kStatusTimeout, 0, true},
          {'c', 0, kStatusTimeout, false}}},
        {"a lost link is said once and lasts across actions",
         {{'c', kStatusConnectionLost, 0, true},
          {'c', 0, kStatusConnectionLost, false},
          {'e', 0, 0, false},
          {'c', 0, kStatusConnectionLost, false}}},
        {"a lost link after a time-out in the same action is still said",
         {{'c', kStatusTimeout, 0, true},
          {'e', 0, 0, false},
          {'c', kStatusConnectionLost, 0, true},
          {'c', 0, kStatusConnectionLost, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCallGate gate;
        std::vector<bool> told;
        gate.SetLinkListener([&](bool lost) { told.push_back(lost); });
        gate.BeginAction();
        for (const Step& s : c.steps) {
            if (s.kind == 'e') {
                gate.EndAction();
                gate.BeginAction();
                continue;
            }
            const int32_t blocked = gate.Blocked();
            EXPECT_EQ(blocked, s.expectBlocked);
            const int32_t status = blocked ? blocked : s.status;
            if (!blocked) {
                const CCallGate::Exempt exempt(s.kind == 'x' ? &gate : nullptr);
                gate.Record(status);
            }
            if (status < 0) {
                EXPECT_EQ(gate.TakeReport(status), s.expectReported);
            }
        }
        gate.EndAction();
        const bool lost = gate.LinkLost();
        EXPECT_EQ(told, lost ? std::vector<bool>{true} : std::vector<bool>{});
        if (lost) {
            gate.LinkRestored();
            EXPECT_EQ(gate.Blocked(), 0);
            EXPECT_EQ(told, (std::vector<bool>{true, false}));
            // The next lost link is said again.
            gate.Record(kStatusConnectionLost);
            EXPECT_TRUE(gate.TakeReport(kStatusConnectionLost));
        }
    }
}

TEST(CallGate, OutsideAnActionATimeOutEndsNothing) {
    CCallGate gate;
    gate.Record(kStatusTimeout);
    EXPECT_EQ(gate.Blocked(), 0);
    EXPECT_TRUE(gate.TakeReport(kStatusTimeout));
    EXPECT_TRUE(gate.TakeReport(kStatusTimeout));
    // Nested brackets: only the outermost end starts a new action.
    gate.BeginAction();
    gate.BeginAction();
    gate.Record(kStatusTimeout);
    gate.EndAction();
    EXPECT_EQ(gate.Blocked(), kStatusTimeout);
    gate.EndAction();
    EXPECT_EQ(gate.Blocked(), 0);
}

namespace {

// An instrument whose calls pass a real link, with one scripted call.
class CLinkedInstrument final : public CInstrument, public CLinkOwner {
public:
    CInstrumentLink& Link() override { return link; }
    // The next answers of the scripted query, front first.
    std::vector<int32_t> statuses;
    int sent = 0;
    void GetVoltage(double* value) override {
        lastStatus = RunOwned(
            link, "GetVoltage",
            [this](double* out) {
                ++sent;
                *out = 1.0;
                const int32_t s = statuses.empty() ? 0 : statuses.front();
                if (!statuses.empty())
                    statuses.erase(statuses.begin());
                return s;
            },
            OutValue<double>{value});
        if (lastStatus < 0)
            throw InstrumentError();
    }
    const char* ErrorMessage(int32_t) override { return "connection lost"; }
    std::string Reopen() override { return {}; }
    BlockingWaiter waiter;
    CInstrumentLink link{waiter};
};

} // namespace

// Three guarded steps of one action after a time-out: one driver call, one
// "Time Out !"; the next action sends again. A lost link: one report in all.
TEST(InstrumentLink, ReportInstrumentErrorShowsOneReportPerAction) {
    RecordingOperator op;
    CLinkedInstrument instrument;
    ASSERT_EQ(CallGateOf(&instrument), &instrument.link.Gate());
    EXPECT_EQ(CallGateOf(nullptr), nullptr);
    const auto action = [&] {
        const CActionScope scope(CallGateOf(&instrument));
        for (int step = 0; step < 3; ++step) {
            double value = 0.0;
            Guarded(op, instrument, [&] { instrument.GetVoltage(&value); });
        }
    };
    instrument.statuses = {kStatusTimeout};
    action();
    EXPECT_EQ(instrument.sent, 1);
    EXPECT_EQ(op.messages, std::vector<std::string>{"Time Out !"});
    action();
    EXPECT_EQ(instrument.sent, 4);
    EXPECT_EQ(op.messages.size(), 1u);

    instrument.statuses = {kStatusConnectionLost};
    op.messages.clear();
    action();
    action();
    EXPECT_EQ(instrument.sent, 5);
    EXPECT_EQ(op.messages,
              std::vector<std::string>{"connection lost\n\nOnce the instrument answers "
                                       "again, choose Systems > Reconnect."});
}
