// The thread on which the live instrument's driver calls run, so that the
// user-interface thread stays free to paint while the instrument is slow.
// Calls run one at a time, in the order they were handed over: a call that
// its caller gave up on still ends on the worker before the next one starts,
// so the driver sees the same calls in the same order as without a worker.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One call handed to the worker, as its caller sees it.
class CPendingCall {
public:
    bool Done() const;
    // True once the call has ended, waiting at most `timeout` for it. A call
    // that ends within microseconds is caught by a short spin, without
    // putting the caller to sleep and waking it again.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    void Wait() const;
    // The driver's status; valid once Done.
    int32_t Status() const;

    // `wake` runs on the worker thread when the call ends; it must only post
    // something to the waiting thread. False (and `wake` not kept) when the
    // call has already ended. ClearWake drops it again; once ClearWake has
    // returned, `wake` is not running and will not run.
    bool SetWake(std::function<void()> wake);
    void ClearWake();

private:
    friend class CCallWorker;
    void Finish(int32_t status);

    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    // Whether the call has ended; read without the lock by a caller that spins.
    std::atomic<bool> done{false};
    int32_t status = 0;
    std::function<void()> wake;
};

// How long either side spins (yielding) before it sleeps: a driver call over
// a LAN takes tens of microseconds, and waking a sleeping thread for each
// would cost as much again. The caller spins for the call's end; the worker,
// between calls, for the handler's next call.
inline constexpr std::chrono::microseconds kCallSpin{150};
inline constexpr std::chrono::microseconds kWorkerSpin{1000};

class CCallWorker {
public:
    CCallWorker();
    // Lets the calls already handed over end, then stops the thread.
    ~CCallWorker();
    CCallWorker(const CCallWorker&) = delete;
    CCallWorker& operator=(const CCallWorker&) = delete;

    // Queues `job` behind the calls before it. The job must own what it
    // reads and writes: its caller may stop waiting before it ends.
    std::shared_ptr<CPendingCall> Submit(std::function<int32_t()> job);
    // Whether a call runs or waits to run.
    bool Busy() const;

private:
    void Loop();

    struct Job {
        std::function<int32_t()> run;
        std::shared_ptr<CPendingCall> call;
    };
    mutable std::mutex mutex;
    std::condition_variable queued;
    std::deque<Job> jobs;
    std::atomic<int> queuedCount{0};
    bool running = false;
    bool stopping = false;
    bool sleeping = false;
    std::thread thread;
};
