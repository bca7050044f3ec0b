// The census fed from the record assembly: the calls go over in batches to a
// helper thread, which counts one batch while the next one fills, so that the
// census's look-ups (a miss in a large table, most of them) overlap the
// reading of the log.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/background.h"
#include "platform/huge_pages.h"
#include "search/census.h"
#include "search/host.h"

namespace kmv {

class CensusFeed {
  public:
    // `callIds`: per record, where each counted call's id is put, a batch
    // behind; the records without a call keep what stands there.
    CensusFeed(CallCensus& census, BigVector<std::uint32_t>& callIds, const RunTuning& tuning);
    // Waits for the batch in counting; counts nothing more.
    ~CensusFeed();
    CensusFeed(const CensusFeed&) = delete;
    CensusFeed& operator=(const CensusFeed&) = delete;

    // Queues the call (already upper-cased) of record `record`.
    void add(std::string_view call, std::size_t record) {
        filling_.names.append(call);
        filling_.ends.push_back(static_cast<std::uint32_t>(filling_.names.size()));
        filling_.records.push_back(record);
        if (filling_.ends.size() >= batchCalls_) {
            handOver();
        }
    }

    // Counts every call queued so far, the batch in counting first, and puts
    // their ids in place.
    void finish();
    // The same, for a run that ends early: the call lists keep what the
    // census saw.
    void finishQuietly() noexcept;

  private:
    // Calls on their way to the census, in record order.
    struct Batch {
        std::string names;                 // the calls, one after the other
        std::vector<std::uint32_t> ends;   // where each call ends in `names`
        std::vector<std::size_t> records;  // each call's record
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint32_t> ids;  // the census's answers
        std::exception_ptr failure;      // what ended the counting (memory)
        void clear() {
            names.clear();
            ends.clear();
            records.clear();
        }
    };
    void handOver();
    void settle();
    void count(Batch& batch) noexcept;
    void store(Batch& batch);

    CallCensus& census_;
    BigVector<std::uint32_t>& callIds_;
    std::size_t batchCalls_;
    Batch filling_;
    Batch counting_;  // the helper thread's while it counts
    bool countingStarted_ = false;
    BackgroundJob job_;
};

}  // namespace kmv
