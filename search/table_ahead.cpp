#include "search/table_pairing.h"

#include <mutex>
#include <optional>
#include <thread>

#include "search/pairing_batch.h"
#include "search/run_frame.h"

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
    filling_ = nullptr;
    fillingRecords_ = 0;
    heardSink_.reset();
}

void TablePairing::startFilling(std::size_t call) {
    if (filling_ != nullptr) {
        return;
    }
    filling_ = &aheadChunk();
    filling_->heardAll = true;
    filling_->heard.clear();
    filling_->heardStarts.assign(1, 0);
    fillingFirst_ = call;
}

PairingSink& TablePairing::searching(std::size_t call, PairingSink& output) {
    startFilling(call);
    heardSink_.emplace(output, filling_->heard);
    return *heardSink_;
}

void TablePairing::searched(std::size_t call, std::size_t records, const WindowTest& window,
                            const PairingBatches& batches, const QsoPlaces& places) {
    startFilling(call);
    FieldChunk& chunk = *filling_;
    // The search's duplicates are the chosen window's only when it searched
    // at that window and compared the same fields.
    const std::optional<WindowTest> chosen = chosenTest();
    chunk.heardAll = chunk.heardAll && chosen && chosen->units == window.units &&
                     chosen->noLimit == window.noLimit && comparison_ == batches.comparison();
    chunk.heardStarts.push_back(chunk.heard.size());
    heardSink_.reset();  // it views the run's sink of that call
    fillingRecords_ += records;
    if (fillingRecords_ >= frame_.tuning().previewChunkRecords || call + 1 == batches.endCall()) {
        batches.describe(chunk, fillingFirst_, call + 1, windows());
        pairAhead(places);
        filling_ = nullptr;
        fillingRecords_ = 0;
    }
}

}  // namespace kmv
