// A flag raised at a fixed interval by a helper thread, for a loop that must
// do something now and then (handle the window's events) and cannot afford to
// read the clock at every turn. The thread takes no asynchronous signal, as
// every helper thread of the program does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kmv {

class Heartbeat {
  public:
    explicit Heartbeat(std::chrono::milliseconds interval) : interval_(interval) {}
    ~Heartbeat() { stop(); }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Raises the flag at once, then once per interval until stop(). When the
    // system refuses a thread, due() reads the clock instead.
    void start();
    void stop();
    // True once per beat: the first call after the flag was raised.
    bool due();

  private:
    void beat();

    const std::chrono::milliseconds interval_;
    std::atomic<bool> due_{true};
    bool clocked_ = false;
    std::chrono::steady_clock::time_point nextBeat_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kmv
