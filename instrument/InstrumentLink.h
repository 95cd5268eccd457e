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
#include <vector>

#include "instrument/CallGate.h"
#include "instrument/CallWorker.h"

class CInstrumentLink {
public:
    enum class Mode {
        Worker, // calls run on the worker thread
        Direct, // calls run on the caller's thread (for comparison and tools)
    };
    explicit CInstrumentLink(Mode mode = Mode::Worker);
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
    Outcome Run(const char* operation, std::function<int32_t()> job);

    CCallGate& Gate() { return gate; }
    Mode GetMode() const { return mode; }

    // How long a caller waits for a call before it starts the waiting loop;
    // most calls end within it and cost no event-loop turn.
    static constexpr std::chrono::milliseconds kQuickWait{3};

private:
    Mode mode;
    CCallGate gate;
    std::unique_ptr<CCallWorker> worker;
};

// An instrument whose calls pass a link (the live one). The error report and
// the operator actions find the call rules through it.
class CLinkOwner {
public:
    virtual CInstrumentLink& Link() = 0;
    // Closes the driver session and opens the same resource again, with the
    // cached settings reset and without resetting the instrument. An empty
    // text on success (the link counts as restored), else why it failed.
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

} // namespace link_detail

// Runs `fn(args...)` through `link` on copies of its arguments that the
// worker owns, and copies what the call wrote back into the caller's
// variables only when the call ended: a cancelled call that ends later
// writes into its own copies, never into a caller that has moved on.
template <class Fn, class... A>
int32_t RunOwned(CInstrumentLink& link, const char* operation, Fn fn, A... args) {
    using Frame = std::tuple<link_detail::Slot<A>...>;
    auto frame = std::make_shared<Frame>(link_detail::Slot<A>(args)...);
    const CInstrumentLink::Outcome outcome = link.Run(operation, [fn, frame]() -> int32_t {
        return std::apply([fn](auto&... slot) { return fn(slot.Arg()...); }, *frame);
    });
    if (outcome.ended)
        std::apply([](auto&... slot) { (slot.CopyBack(), ...); }, *frame);
    return outcome.status;
}
