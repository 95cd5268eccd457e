// The rules that decide, around each live driver call, whether the call goes
// to the instrument at all, and whether its failure is shown to the operator.
//
// - Within one operator action (or the start-up sequence), once a call has
//   timed out, been cancelled or found the link lost, the action's remaining
//   calls fail at once with that status, and the action shows one report for
//   it. The next action tries the instrument again.
// - A lost link is said once: from then on every call fails at once with the
//   link-lost status and nothing more is reported, until the link is
//   restored (Reconnect).
//
// Plain bookkeeping, used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "instrument/Instrument.h"

class CCallGate {
public:
    // Whether `status` means that the link to the instrument is gone.
    static bool IsLinkLost(int32_t status) { return status == kStatusConnectionLost; }

    // Brackets an operator action; brackets nest, the outermost one counts.
    void BeginAction() { ++depth; }
    void EndAction();

    // Before a call: 0 when it may go to the instrument, else the status it
    // fails with at once.
    int32_t Blocked() const;
    // After a call that went to the instrument: its status (a cancelled call
    // counts as timed out).
    void Record(int32_t status);

    // Whether a failure with `status` is to be reported to the operator; a
    // true answer for a time-out or a lost link counts as the report.
    bool TakeReport(int32_t status);

    bool LinkLost() const { return linkLost; }
    // The link works again: calls go to the instrument, and the next lost
    // link is said again.
    void LinkRestored();
    // The link is known lost again, already said (a reconnect that failed).
    void LinkLostAgain();
    // Told when the link is found lost (true) and when it is restored (false).
    void SetLinkListener(std::function<void(bool lost)> listener) { linkListener = listener; }

    // While one lives, a time-out does not end the action: the companion
    // probe at start-up, whose time-out means that no kvx7721 is fitted, and
    // the two error queries after it.
    class Exempt {
    public:
        explicit Exempt(CCallGate* gate) : gate(gate) {
            if (gate)
                ++gate->exempt;
        }
        ~Exempt() {
            if (gate)
                --gate->exempt;
        }
        Exempt(const Exempt&) = delete;
        Exempt& operator=(const Exempt&) = delete;

    private:
        CCallGate* gate;
    };

private:
    int depth = 0;
    int exempt = 0;
    int32_t actionFailure = 0;
    bool actionReported = false;
    bool linkLost = false;
    bool linkLostReported = false;
    std::function<void(bool)> linkListener;
};

// An operator action on `gate` for as long as the object lives; a null gate
// (the emulation) does nothing.
class CActionScope {
public:
    explicit CActionScope(CCallGate* gate) : gate(gate) {
        if (gate)
            gate->BeginAction();
    }
    ~CActionScope() {
        if (gate)
            gate->EndAction();
    }
    CActionScope(const CActionScope&) = delete;
    CActionScope& operator=(const CActionScope&) = delete;

private:
    CCallGate* gate;
};
