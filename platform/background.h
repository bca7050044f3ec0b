// One helper thread that runs one job at a time while its owner goes on:
// counting a batch of calls while the next batch is assembled, reading the
// fields of repeated calls ahead of their turn, preparing memory for a
// pairing batch. (Files are read and written on the thread that uses them.)
// The owner hands over a job, goes on with its own work and waits for the
// job before it touches what the job uses.
//
// When the system refuses the thread (a process limit, too little memory for
// its stack), every job runs on the owner's thread inside start(): the work
// and its results are the same, only the overlap is lost.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kmv {

class BackgroundJob {
  public:
    BackgroundJob() = default;
    // `onCallerThread`: never make the thread, run every job in start().
    explicit BackgroundJob(bool onCallerThread) : inline_(onCallerThread) {}
    // Waits for the job in hand, then ends the thread.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Waits for the job in hand, then starts `job` on the helper thread (made
    // on first use), or runs it here when there is no helper thread. The job
    // must not throw, and must not wait for its owner.
    void start(std::function<void()> job);
    // Returns when no job is running.
    void wait();

  private:
    bool startThread() noexcept;
    void loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool running_ = false;  // a job was handed over and has not finished
    bool quit_ = false;
    bool inline_ = false;  // the thread could not be made: jobs run in start()
};

}  // namespace kmv
