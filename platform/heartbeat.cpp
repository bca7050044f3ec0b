/*
 * beat() raises an atomic flag on a helper thread and due() lowers it, so beats between two calls
 * merge into one. The clock fallback's fields have no lock, so start() and due() belong on one
 * thread.
 */
#include "platform/heartbeat.h"

#include "platform/native.h"

namespace kmv {

void Heartbeat::start() {
    // An earlier thread must be joined before stopping_ is reset without the lock.
    stop();
    due_.store(true, std::memory_order_relaxed);
    clocked_ = false;
    stopping_ = false;
    if (!native::startThread(thread_, [this] { beat(); })) {
        // No thread to be had (a process limit): due() reads the clock.
        clocked_ = true;
        nextBeat_ = std::chrono::steady_clock::now();
    }
}

void Heartbeat::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        // Without the lock, the wake could fall between beat()'s check and its wait, holding up
        // join() for up to an interval.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool Heartbeat::due() {
    if (clocked_) {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextBeat_) {
            return false;
        }
        // Missed beats are not made up: at 100 ms, a call at 350 sets 450.
        nextBeat_ = now + interval_;
        return true;
    }
    if (!due_.load(std::memory_order_relaxed)) {
        return false;
    }
    due_.store(false, std::memory_order_relaxed);
    return true;
}

void Heartbeat::beat() {
    std::unique_lock lock(mutex_);
    // Wakes early only for the stop.
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
        due_.store(true, std::memory_order_relaxed);
    }
}

}  // namespace kmv
