// The call census alone, fed as the run feeds it: batches of calls, hashed
// first, each call's place fetched a few calls ahead of its turn.
//
//   kmv_census_bench CALLS_FILE [ROUNDS]
//
// CALLS_FILE holds one call a line, in record order (for a generated log:
// grep -o '<CALL:[0-9]*>[^ <]*' log.adi | cut -d'>' -f2). Prints the fastest
// and the median round in milliseconds of CPU time, with the places fetched
// ahead and without, and the census's counts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "search/census.h"
#include "search/run.h"

namespace {

struct Batch {
    std::string names;
    std::vector<std::uint32_t> ends;
};

// The thread's own CPU time: on a shared machine the wall clock mostly
// measures the wait for a processor.
double cpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double countAll(const std::vector<Batch>& batches, kmv::CallCensus& census, bool fetchAhead) {
    constexpr std::size_t kAhead = 16;  // as the run does
    constexpr std::size_t kNameAhead = 8;
    std::vector<std::uint64_t> hashes;
    const double start = cpuMilliseconds();
    for (const Batch& batch : batches) {
        const std::size_t n = batch.ends.size();
        auto nameOf = [&](std::size_t j) {
            const std::size_t begin = j == 0 ? 0 : batch.ends[j - 1];
            return std::string_view(batch.names).substr(begin, batch.ends[j] - begin);
        };
        hashes.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            hashes[j] = kmv::CallCensus::hashOf(nameOf(j));
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (fetchAhead && j + kAhead < n) {
                census.prefetch(hashes[j + kAhead]);
            }
            if (fetchAhead && j + kNameAhead < n) {
                census.prefetchName(hashes[j + kNameAhead]);
            }
            census.add(nameOf(j), hashes[j]);
        }
    }
    return cpuMilliseconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: kmv_census_bench CALLS_FILE [ROUNDS]\n";
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "kmv_census_bench: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::size_t batchCalls = kmv::RunTuning{}.censusBatchCalls;
    std::vector<Batch> batches(1);
    std::size_t calls = 0;
    for (std::string line; std::getline(in, line); ++calls) {
        if (batches.back().ends.size() == batchCalls) {
            batches.emplace_back();
        }
        batches.back().names += line;
        batches.back().ends.push_back(static_cast<std::uint32_t>(batches.back().names.size()));
    }

    // Rounds with and without fetching ahead in turn, to show what it gains.
    std::vector<double> times[2];
    std::size_t unique = 0;
    std::size_t repeated = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const bool fetchAhead : {true, false}) {
            kmv::CallCensus census;
            times[fetchAhead ? 0 : 1].push_back(countAll(batches, census, fetchAhead));
            unique = census.uniqueCount();
            repeated = census.repeatedCount();
        }
    }
    std::printf("%zu calls, %zu unique, %zu repeated; CPU ms, fastest and median of %d:\n", calls,
                unique, repeated, rounds);
    for (const int i : {0, 1}) {
        std::sort(times[i].begin(), times[i].end());
        std::printf("  %-16s %.1f  %.1f\n", i == 0 ? "fetched ahead" : "not fetched",
                    times[i].front(), times[i][times[i].size() / 2]);
    }
    return 0;
}
