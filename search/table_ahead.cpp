#include "search/table_pairing.h"

#include <mutex>
#include <thread>

// The ring of chunks a search run hands over to the table's pairing: the
// helper thread pairs them a few chunks behind the search, while their fields
// are still in the cache.

namespace kmv {

FieldChunk& TablePairing::aheadChunk() {
    std::unique_lock lock(aheadMutex_);
    aheadChanged_.wait(lock, [this] { return handedOver_ - done_ < kAhead; });
    return ahead_[handedOver_ % kAhead];
}

void TablePairing::pairAhead(const QsoPlaces& places) {
    FieldChunk& chunk = ahead_[handedOver_ % kAhead];
    {
        // When the helper falls behind, the caller measures the chunk rather
        // than wait for room later.
        const std::lock_guard lock(aheadMutex_);
        chunk.measured = handedOver_ - done_ >= kAhead / 2;
    }
    if (chunk.measured) {
        measure(chunk, chunk.firstCall, chunk.endCall, ownRoom_);
    }
    {
        const std::lock_guard lock(aheadMutex_);
        ++handedOver_;
    }
    aheadChanged_.notify_all();
    if (looping_) {
        return;
    }
    looping_ = true;
    // Set while no loop runs: the loop's start hands it over.
    aheadPlaces_ = &places;
    const std::thread::id owner = std::this_thread::get_id();
    helper_.start([this, owner] {
        // Without a helper thread the loop runs here, and ends with what
        // has been handed over so far.
        const bool inlined = std::this_thread::get_id() == owner;
        for (;;) {
            FieldChunk* chunk = nullptr;
            {
                std::unique_lock lock(aheadMutex_);
                aheadChanged_.wait(lock, [&] { return done_ < handedOver_ || ending_ || inlined; });
                if (done_ == handedOver_) {
                    if (inlined) {
                        looping_ = false;
                    }
                    return;
                }
                chunk = &ahead_[done_ % kAhead];
            }
            if (!aheadFailure_) {
                try {
                    pairBehind(*chunk);
                } catch (...) {
                    aheadFailure_ = std::current_exception();
                }
            }
            {
                const std::lock_guard lock(aheadMutex_);
                ++done_;
            }
            aheadChanged_.notify_all();
        }
    });
}

void TablePairing::endLoop() noexcept {
    {
        const std::lock_guard lock(aheadMutex_);
        ending_ = true;
    }
    aheadChanged_.notify_all();
    helper_.wait();
    const std::lock_guard lock(aheadMutex_);
    ending_ = false;
    looping_ = false;
    handedOver_ = done_;
}

void TablePairing::drain() {
    endLoop();
    if (aheadFailure_) {
        std::rethrow_exception(aheadFailure_);
    }
}

void TablePairing::callOff() noexcept {
    calledOff_.store(true, std::memory_order_relaxed);
    endLoop();
    calledOff_.store(false, std::memory_order_relaxed);
}

}  // namespace kmv
