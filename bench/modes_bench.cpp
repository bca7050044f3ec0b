// The mode readings alone: normalMode and modeFamily over 10^6 QSOs' MODE and
// SUBMODE, held in strings as the field rules give them.
//
//   kmv_modes_bench [ROUNDS]
//
// Two mixes: the generated logs' modes (kmv_gen_log's weights), and old and
// misplaced spellings that all take the longest way (USB, PSK31, FT4 as the
// mode, an empty MODE beside a SUBMODE, modes no table knows). Prints the
// fastest and the median round in nanoseconds of CPU time per QSO.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "adif/modes.h"
#include "gen_log_tables.h"

namespace {

using Qsos = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kQsos = 1'000'000;

// The thread's own CPU time: on a shared machine the wall clock mostly
// measures the wait for a processor.
double cpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

Qsos generatedMix(std::mt19937_64& random) {
    std::vector<double> weights;
    for (const genlog::Mode& mode : genlog::kModes) {
        weights.push_back(mode.weight);
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    Qsos qsos;
    qsos.reserve(kQsos);
    for (std::size_t i = 0; i < kQsos; ++i) {
        const genlog::Mode& mode = genlog::kModes[pick(random)];
        qsos.emplace_back(mode.name, mode.submode != nullptr ? mode.submode : "");
    }
    return qsos;
}

Qsos oldSpellingsMix(std::mt19937_64& random) {
    const std::pair<const char*, const char*> spellings[] = {
        {"USB", ""},    {"LSB", ""},        {"PSK31", ""},   {"JT65A", ""},        {"FT4", ""},
        {"JS8", ""},    {"PSK31", "PSK31"}, {"", "FT4"},     {"DIGI", "FT8"},      {"FOO", ""},
        {"USB", "LSB"}, {"C4FM", ""},       {"VARA HF", ""}, {"OLIVIA 8/250", ""},
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(spellings) - 1);
    Qsos qsos;
    qsos.reserve(kQsos);
    for (std::size_t i = 0; i < kQsos; ++i) {
        const auto& [mode, submode] = spellings[pick(random)];
        qsos.emplace_back(mode, submode);
    }
    return qsos;
}

// CPU nanoseconds per QSO for one pass; `sink` keeps the results alive.
template <typename Reading>
double pass(const Qsos& qsos, Reading reading, std::size_t& sink) {
    const double start = cpuNanoseconds();
    for (const auto& [mode, submode] : qsos) {
        sink += reading(mode, submode);
    }
    return (cpuNanoseconds() - start) / static_cast<double>(qsos.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: kmv_modes_bench [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 2 ? std::max(1, std::atoi(argv[1])) : 7;
    std::mt19937_64 random(19);
    const std::pair<const char*, Qsos> mixes[] = {
        {"generated logs", generatedMix(random)},
        {"old spellings", oldSpellingsMix(random)},
    };
    const auto normal = [](std::string_view mode, std::string_view submode) {
        const kmv::ModeKey key = kmv::normalMode(mode, submode);
        return key.mode.size() + key.submode.size();
    };
    const auto family = [](std::string_view mode, std::string_view submode) {
        return kmv::modeFamily(mode, submode).size();
    };

    std::size_t sink = 0;
    std::printf("%zu QSOs a mix; CPU ns a QSO, fastest and median of %d:\n", kQsos, rounds);
    for (const auto& [name, qsos] : mixes) {
        std::vector<double> times[2];
        for (int r = 0; r < rounds; ++r) {
            times[0].push_back(pass(qsos, normal, sink));
            times[1].push_back(pass(qsos, family, sink));
        }
        for (const int i : {0, 1}) {
            std::sort(times[i].begin(), times[i].end());
            std::printf("  %-15s %-11s %6.1f %6.1f\n", name, i == 0 ? "normalMode" : "modeFamily",
                        times[i].front(), times[i][times[i].size() / 2]);
        }
    }
    return sink == 0 ? 1 : 0;
}
