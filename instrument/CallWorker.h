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
    // True once the call has ended, waiting at most `timeout` for it, asleep
    // on the call's condition variable.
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
    // Whether the call has ended; Done reads it without the lock.
    std::atomic<bool> done{false};
    int32_t status = 0;
    std::function<void()> wake;
};

// Neither side spins: a caller sleeps on its call's condition variable until
// the call ends, and the worker sleeps on its queue's until a call is handed
// over. A spin would catch a call answered within microseconds without a
// sleep and a wake-up, but measured it gained nothing: with a 30 us spin of
// the caller on two processors, a Main panel refresh over SOCKET through the
// worker took 2.33-2.60 x the same calls on the user-interface thread
// (medians of 1000, three runs) against 1.77-1.83 x without it, and the
// process's CPU time went from 2.39-2.43 x to 3.96-4.77 x; a 20 us spin of
// the worker for the handler's next call changed nothing (1.76-1.85 x
// against 1.74-1.88 x, three runs each, taking turns). With one processor a
// spinning thread only keeps the other from running.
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
    bool running = false;
    bool stopping = false;
    std::thread thread;
};
