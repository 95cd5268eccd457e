// A point in time by which an operation must finish, on the monotonic clock.
// Time-outs of VI_TMO_INFINITE give a deadline that never passes.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace lanvisa {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    static Deadline never() { return Deadline(); }
    static Deadline after(std::uint32_t timeoutMs) { return after(timeoutMs, Clock::now()); }
    // The coarse clock: the same origin as Clock, read in a few nanoseconds
    // instead of a few dozen, but moved on only at the kernel's ticks and
    // behind Clock by several milliseconds at times. Good for telling "just
    // now" from "a while ago", never for a time-out.
    static Clock::time_point coarseNow() {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
    }
    // A deadline from a time the caller has just read.
    static Deadline after(std::uint32_t timeoutMs, Clock::time_point now) {
        if (timeoutMs == 0xFFFFFFFFu)
            return never();
        Deadline d;
        d.infinite_ = false;
        d.at_ = now + std::chrono::milliseconds(timeoutMs);
        return d;
    }

    bool infinite() const { return infinite_; }
    bool passed() const { return !infinite_ && Clock::now() >= at_; }

    // Milliseconds left, rounded up so that a poll() never wakes before the
    // deadline; -1 for an infinite deadline (poll's "wait for ever").
    int pollMs() const {
        if (infinite_)
            return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
        if (left <= 0)
            return 0;
        return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    }

    // Milliseconds left as an unsigned protocol value (0xFFFFFFFF when infinite).
    std::uint32_t remainingMs() const {
        if (infinite_)
            return 0xFFFFFFFFu;
        int ms = pollMs();
        return static_cast<std::uint32_t>(ms);
    }

    // This deadline moved later by a grace period (used to wait for a server
    // that answers its own time-out just after ours).
    Deadline extendedBy(std::chrono::milliseconds grace) const {
        Deadline d = *this;
        if (!infinite_)
            d.at_ += grace;
        return d;
    }

private:
    Deadline() = default;
    bool infinite_ = true;
    Clock::time_point at_{};
};

} // namespace lanvisa
