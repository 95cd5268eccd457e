// Where the live instrument's driver calls leave the user-interface thread:
// each call runs on the worker thread while its caller waits, behind the
// operator's waiting box when it takes long, so a handler still runs its
// steps in order and the driver sees the same calls in the same order. The
// link also keeps the call rules (CCallGate): the rest of an action fails at
// once after a time-out, a cancel or a lost link.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "instrument/CallGate.h"
#include "instrument/CallWaiter.h"
#include "instrument/CallWorker.h"

class CInstrumentLink {
public:
    enum class Mode {
        Worker, // calls run on the worker thread
        Direct, // calls run on the caller's thread (for comparison and tools)
    };
    // `waiter` waits for each call that outlasts the quick wait; it must
    // outlive the link.
    explicit CInstrumentLink(CCallWaiter& waiter, Mode mode = Mode::Worker);
    ~CInstrumentLink();
    CInstrumentLink(const CInstrumentLink&) = delete;
    CInstrumentLink& operator=(const CInstrumentLink&) = delete;

    struct Outcome {
        int32_t status = 0;
        // The call ran to its end, so what it wrote is its answer. False when
        // it failed at once or was cancelled.
        bool ended = false;
    };
    // Runs one driver call and gives its status: the time-out status when
    // the operator cancelled it, the action's failure when it was not sent.
    // `job` must own what it reads and writes (see RunOwned).
    // `passGate` sends the call even while the rules would fail it (closing
    // and opening the session).
    Outcome Run(const char* operation, std::function<int32_t()> job, bool passGate = false);
    // Queues `job` behind the calls on the worker and returns at once, past
    // the call rules: the clean-up after a call that its caller gave up on
    // (closing the session an abandoned open makes), which must wait for that
    // call's end without keeping anyone waiting. Direct mode runs it now.
    void RunBehind(std::function<int32_t()> job);

    CCallGate& Gate() { return gate; }

    // How long a caller waits for a call before it starts the waiting loop;
    // most calls end within it and cost no event-loop turn.
    static constexpr std::chrono::milliseconds kQuickWait{3};

private:
    CCallWaiter& waiter;
    CCallGate gate;
    std::unique_ptr<CCallWorker> worker;
};

// An instrument whose calls pass a link (the live one). The error report and
// the operator actions find the call rules through it.
class CLinkOwner {
public:
    virtual CInstrumentLink& Link() = 0;
    // Opens the same resource again and closes the old session, with the
    // cached settings reset and without resetting the instrument. An empty
    // text on success (the link counts as restored), else why it failed (the
    // link then counts as lost, and that text is its one report).
    virtual std::string Reopen() = 0;

protected:
    ~CLinkOwner() = default;
};

class CInstrument;
// The call rules of `instrument`, or null when its calls pass no link (the
// emulation, the null instrument, test doubles).
CCallGate* CallGateOf(CInstrument* instrument);

// Arguments of a driver call, for RunOwned: by value, or one of these.
// A value the call writes, copied in before and back when the call ended.
template <class T> struct OutValue { T* target; };
// A text the call reads.
struct InText {
    const char* text;
};
// A text buffer the call fills (and may read), `size` characters.
struct OutText {
    char* target;
    std::size_t size;
};
// Bytes the call reads.
struct InBytes {
    const char* bytes;
    std::size_t count;
};
// A byte buffer the call fills, `size` bytes.
struct OutBytes {
    char* target;
    std::size_t size;
};

namespace link_detail {

template <class A> struct Slot {
    explicit Slot(A a) : value(a) {}
    A Arg() { return value; }
    void CopyBack() {}
    A value;
};
template <class T> struct Slot<OutValue<T>> {
    explicit Slot(OutValue<T> out) : value(*out.target), target(out.target) {}
    T* Arg() { return &value; }
    void CopyBack() { *target = value; }
    T value;
    T* target;
};
template <> struct Slot<InText> {
    explicit Slot(InText in) : text(in.text ? in.text : "") {}
    char* Arg() { return text.data(); }
    void CopyBack() {}
    std::string text;
};
template <> struct Slot<OutText> {
    explicit Slot(OutText out) : buffer(out.size), target(out.target) {
        if (out.size > 0)
            std::memcpy(buffer.data(), out.target, out.size);
    }
    char* Arg() { return buffer.data(); }
    void CopyBack() {
        if (!buffer.empty())
            std::memcpy(target, buffer.data(), buffer.size());
    }
    std::vector<char> buffer;
    char* target;
};

template <> struct Slot<OutBytes> {
    explicit Slot(OutBytes out) : buffer(out.size), target(out.target) {}
    unsigned char* Arg() { return reinterpret_cast<unsigned char*>(buffer.data()); }
    void CopyBack() {
        if (!buffer.empty())
            std::memcpy(target, buffer.data(), buffer.size());
    }
    std::vector<char> buffer;
    char* target;
};
template <> struct Slot<InBytes> {
    explicit Slot(InBytes in) : bytes(in.bytes, in.bytes + (in.bytes ? in.count : 0)) {}
    const unsigned char* Arg() { return reinterpret_cast<const unsigned char*>(bytes.data()); }
    void CopyBack() {}
    std::vector<char> bytes;
};

} // namespace link_detail

// A driver function with owned copies of its arguments, ready to run on the
// worker. Copies share the copies; CopyBack writes what the call wrote into
// the caller's variables. A null function is not called: it returns
// `missing`.
template <class Fn, class... A> class COwnedCall {
public:
    COwnedCall(Fn function, int32_t missingStatus, A... args)
        : fn(function), missing(missingStatus),
          frame(std::make_shared<Frame>(link_detail::Slot<A>(args)...)) {}
    int32_t operator()() const {
        if constexpr (std::is_pointer_v<Fn>) {
            if (!fn)
                return missing;
        }
        return std::apply([this](auto&... slot) { return fn(slot.Arg()...); }, *frame);
    }
    void CopyBack() const {
        std::apply([](auto&... slot) { (slot.CopyBack(), ...); }, *frame);
    }

private:
    using Frame = std::tuple<link_detail::Slot<A>...>;
    Fn fn;
    int32_t missing;
    std::shared_ptr<Frame> frame;
};

// Runs `call` through `link`; what it wrote reaches the caller only when it
// ended, so a cancelled call that ends later writes into its own copies,
// never into a caller that has moved on.
template <class Call>
int32_t RunOwnedCall(CInstrumentLink& link, const char* operation, const Call& call,
                     bool passGate = false) {
    const CInstrumentLink::Outcome outcome = link.Run(operation, call, passGate);
    if (outcome.ended)
        call.CopyBack();
    return outcome.status;
}

// Runs `fn(args...)` through `link` on copies of its arguments that the
// worker owns (see COwnedCall).
template <class Fn, class... A>
int32_t RunOwned(CInstrumentLink& link, const char* operation, Fn fn, A... args) {
    return RunOwnedCall(link, operation, COwnedCall<Fn, A...>(fn, 0, args...));
}
