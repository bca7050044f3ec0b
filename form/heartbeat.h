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
        clocked_ = false;
        try {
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
        } catch (...) {
            // No thread to be had (a process limit): due() reads the clock.
            clocked_ = true;
            nextBeat_ = std::chrono::steady_clock::now();
        }
    }
    void stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    // True once per beat: the first call after the flag was raised.
    bool due() {
        if (clocked_) {
            const auto now = std::chrono::steady_clock::now();
            if (now < nextBeat_) {
                return false;
            }
            nextBeat_ = now + interval_;
            return true;
        }
        if (!due_.load(std::memory_order_relaxed)) {
            return false;
        }
        due_.store(false, std::memory_order_relaxed);
        return true;
    }

  private:
    const std::chrono::milliseconds interval_;
    std::atomic<bool> due_{true};
    bool clocked_ = false;
    std::chrono::steady_clock::time_point nextBeat_{};
    std::jthread thread_;
};
