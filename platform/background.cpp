/*
 * Hands jobs between owner and helper through `job_` and `running_`, both guarded by the mutex,
 * with one condition variable for both directions.
 */
#include "platform/background.h"

#include "platform/native.h"

namespace kmv {

BackgroundJob::~BackgroundJob() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        // loop() looks at `quit_` first, so setting it before the job finishes could drop one not
        // yet picked up.
        changed_.wait(lock, [&] { return !running_; });
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool BackgroundJob::startThread() noexcept {
    // On failure (no thread, or no memory for its state) the jobs run on the
    // owner's thread instead.
    return native::startThread(thread_, [this] { loop(); });
}

void BackgroundJob::start(std::function<void()> job) {
    // One refusal settles it: `inline_` stays set and no later call tries again.
    if (!thread_.joinable() && !inline_) {
        inline_ = !startThread();
    }
    if (inline_) {
        job();
        return;
    }
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !running_; });
        job_ = std::move(job);
        running_ = true;
    }
    changed_.notify_all();
}

void BackgroundJob::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !running_; });
}

void BackgroundJob::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return quit_ || (running_ && job_); });
        if (quit_) {
            return;
        }
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        // Unlocked while the job runs, with `running_` still true, so waiters sleep on the
        // condition.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace kmv
