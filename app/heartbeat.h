// A flag raised at a fixed interval by a helper thread, for a loop that must
// do something now and then (handle the window's events) and cannot afford to
// read the clock at every turn.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

class Heartbeat {
  public:
    explicit Heartbeat(std::chrono::milliseconds interval) : interval_(interval) {}
    ~Heartbeat() { stop(); }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Raises the flag at once, then once per interval until stop().
    void start() {
        stop();
        due_.store(true, std::memory_order_relaxed);
        thread_ = std::jthread([this](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // Wakes early only for the stop, whose request ends the wait.
            while (!wake.wait_for(lock, stop, interval_, [] { return false; }) &&
                   !stop.stop_requested()) {
                due_.store(true, std::memory_order_relaxed);
            }
        });
    }
    void stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    // True once per beat: the first call after the flag was raised.
    bool due() {
        if (!due_.load(std::memory_order_relaxed)) {
            return false;
        }
        due_.store(false, std::memory_order_relaxed);
        return true;
    }

  private:
    const std::chrono::milliseconds interval_;
    std::atomic<bool> due_{true};
    std::jthread thread_;
};
