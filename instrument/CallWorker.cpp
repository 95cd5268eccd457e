#include "instrument/CallWorker.h"

#include <utility>

bool CPendingCall::Done() const {
    return done.load(std::memory_order_acquire);
}

bool CPendingCall::WaitFor(std::chrono::milliseconds timeout) const {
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
    {
        const std::lock_guard lock(mutex);
        status = result;
        // Set under the lock, so that a waiter that checked it under the lock
        // cannot miss the notification; published after the status, so that
        // a caller that sees it reads the status too.
        done.store(true, std::memory_order_release);
        if (wake)
            wake();
        wake = nullptr;
    }
    // Woken after the lock is free, the caller does not wait for it at once.
    // The worker's own reference keeps the call alive until this returns.
    ended.notify_all();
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
    {
        const std::lock_guard lock(mutex);
        jobs.push_back(Job{std::move(job), call});
    }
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
        {
            std::unique_lock lock(mutex);
            queued.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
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
