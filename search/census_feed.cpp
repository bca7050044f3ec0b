#include "search/census_feed.h"

#include <utility>

namespace kmv {

CensusFeed::CensusFeed(CallCensus& census, BigVector<std::uint32_t>& callIds,
                       const RunTuning& tuning)
    : census_(census),
      callIds_(callIds),
      batchCalls_(tuning.censusBatchCalls),
      job_(tuning.inlineOnly) {}

CensusFeed::~CensusFeed() {
    job_.wait();
}

void CensusFeed::handOver() {
    settle();
    std::swap(filling_, counting_);
    filling_.clear();
    countingStarted_ = true;
    job_.start([this] { count(counting_); });
}

void CensusFeed::count(Batch& batch) noexcept {
    // Hashes first, so that each call's slot in the census's table can be
    // fetched from memory a few calls ahead of its turn, and once it is
    // there the name it points to.
    constexpr std::size_t kAhead = 16;
    constexpr std::size_t kNameAhead = 8;
    const std::size_t n = batch.ends.size();
    try {
        batch.hashes.resize(n);
        batch.ids.resize(n);
        auto nameOf = [&](std::size_t j) {
            const std::size_t begin = j == 0 ? 0 : batch.ends[j - 1];
            return std::string_view(batch.names).substr(begin, batch.ends[j] - begin);
        };
        for (std::size_t j = 0; j < n; ++j) {
            batch.hashes[j] = CallCensus::hashOf(nameOf(j));
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (j + kAhead < n) {
                census_.prefetch(batch.hashes[j + kAhead]);
            }
            if (j + kNameAhead < n) {
                census_.prefetchName(batch.hashes[j + kNameAhead]);
            }
            batch.ids[j] = census_.add(nameOf(j), batch.hashes[j]);
        }
    } catch (...) {
        batch.failure = std::current_exception();
    }
}

void CensusFeed::store(Batch& batch) {
    if (batch.failure) {
        std::rethrow_exception(std::exchange(batch.failure, nullptr));
    }
    for (std::size_t j = 0; j < batch.ends.size(); ++j) {
        callIds_[batch.records[j]] = batch.ids[j];
    }
    batch.clear();
}

void CensusFeed::settle() {
    if (!countingStarted_) {
        return;
    }
    job_.wait();
    countingStarted_ = false;
    store(counting_);
}

void CensusFeed::finish() {
    // The batch in counting first, then the rest, on this thread.
    settle();
    count(filling_);
    store(filling_);
}

void CensusFeed::finishQuietly() noexcept {
    try {
        finish();
    } catch (...) {
    }
}

}  // namespace kmv
