#include "instrument/CallWorker.h"

#include <utility>

namespace {

constexpr int kPauseRounds = 2000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until `ready` or `spin` has passed; what `ready` said last.
// The first rounds only pause the processor (a call answered from the
// loopback comes back within microseconds); later ones give the processor
// away, so that a busy machine's other threads run.
template <class Ready> bool Spin(Ready ready, std::chrono::microseconds spin = kCallSpin) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (int round = 0; !ready(); ++round) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        if (round < kPauseRounds)
            CpuRelax();
        else
            std::this_thread::yield();
    }
    return true;
}

} // namespace

bool CPendingCall::Done() const {
    return done.load(std::memory_order_acquire);
}

bool CPendingCall::WaitFor(std::chrono::milliseconds timeout) const {
    if (Spin([this] { return Done(); }))
        return true;
    std::unique_lock lock(mutex);
    return ended.wait_for(lock, timeout, [this] { return Done(); });
}

void CPendingCall::Wait() const {
    std::unique_lock lock(mutex);
    ended.wait(lock, [this] { return Done(); });
}

int32_t CPendingCall::Status() const {
    const std::lock_guard lock(mutex);
    return status;
}

bool CPendingCall::SetWake(std::function<void()> wakeUp) {
    const std::lock_guard lock(mutex);
    if (Done())
        return false;
    wake = std::move(wakeUp);
    return true;
}

void CPendingCall::ClearWake() {
    // Finish calls wake under the lock, so taking it here waits out a wake
    // that is running.
    const std::lock_guard lock(mutex);
    wake = nullptr;
}

void CPendingCall::Finish(int32_t result) {
    const std::lock_guard lock(mutex);
    status = result;
    // Set under the lock, so that a waiter that checked it under the lock
    // cannot miss the notification; published after the status, so that a
    // spinning caller that sees it reads the status too.
    done.store(true, std::memory_order_release);
    ended.notify_all();
    if (wake)
        wake();
    wake = nullptr;
}

CCallWorker::CCallWorker() : thread([this] { Loop(); }) {}

CCallWorker::~CCallWorker() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        queued.notify_all();
    }
    thread.join();
}

std::shared_ptr<CPendingCall> CCallWorker::Submit(std::function<int32_t()> job) {
    auto call = std::make_shared<CPendingCall>();
    const std::lock_guard lock(mutex);
    jobs.push_back(Job{std::move(job), call});
    queuedCount.fetch_add(1, std::memory_order_release);
    if (sleeping)
        queued.notify_one();
    return call;
}

bool CCallWorker::Busy() const {
    const std::lock_guard lock(mutex);
    return running || !jobs.empty();
}

void CCallWorker::Loop() {
    for (;;) {
        Job job;
        // The next call of a handler usually follows at once.
        Spin([this] { return queuedCount.load(std::memory_order_acquire) > 0; }, kWorkerSpin);
        {
            std::unique_lock lock(mutex);
            sleeping = true;
            queued.wait(lock, [this] { return stopping || !jobs.empty(); });
            sleeping = false;
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
            queuedCount.fetch_sub(1, std::memory_order_relaxed);
            running = true;
        }
        const int32_t status = job.run();
        job.run = nullptr; // what the job owned goes before its caller hears the end
        {
            const std::lock_guard lock(mutex);
            running = false;
        }
        job.call->Finish(status);
    }
}
