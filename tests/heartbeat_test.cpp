// The heartbeat that tells the window's run when to handle events.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/heartbeat.h"

namespace kmv {
namespace {

// Waits for the next beat, giving up after a long time.
bool beats(Heartbeat& heartbeat) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (heartbeat.due()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(Heartbeat, DueAtOnceThenOncePerBeatAcrossRestarts) {
    Heartbeat heartbeat(std::chrono::milliseconds(5));
    for (int round = 0; round < 3; ++round) {
        heartbeat.start();
        EXPECT_TRUE(heartbeat.due()) << round;
        EXPECT_TRUE(beats(heartbeat)) << round;
        EXPECT_TRUE(beats(heartbeat)) << round;
        heartbeat.stop();
    }
    // Stopping twice, and destroying a stopped one, is fine.
    heartbeat.stop();
}

TEST(Heartbeat, StopEndsALongWait) {
    // The thread sleeps an hour between beats; stop() must not wait for that.
    Heartbeat heartbeat(std::chrono::hours(1));
    heartbeat.start();
    EXPECT_TRUE(heartbeat.due());
    EXPECT_FALSE(heartbeat.due());
    heartbeat.stop();
}

}  // namespace
}  // namespace kmv
