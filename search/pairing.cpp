#include "search/pairing.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "adif/failure.h"
#include "adif/fields.h"

namespace kmv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The fields the comparisons use, taken once per record. A field that does
// not convert keeps its failure, to be raised when the scan first needs it.
struct Fields {
    std::vector<double> time;
    std::vector<std::uint32_t> key;  // band and mode, interned
    std::vector<Span> timeOn;
    struct Bad {
        std::optional<Failure> time, band, mode;
    };
    std::unordered_map<std::uint32_t, Bad> bad;
};

Fields takeFields(const std::vector<std::string_view>& records, std::string_view call) {
    Fields f;
    const std::size_t n = records.size();
    f.time.resize(n);
    f.key.resize(n);
    f.timeOn.resize(n);
    std::unordered_map<std::string, std::uint32_t> keys;
    std::string key;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view up = records[i];
        Fields::Bad bad;
        try {
            f.time[i] = qsoTime(up, call);
            if (auto span = timeOnSpan(up)) {
                f.timeOn[i] = *span;
            }
        } catch (const Failure& e) {
            bad.time = e;
        }
        std::string band;
        std::string mode;
        try {
            band = bandValue(up);
        } catch (const Failure& e) {
            bad.band = e;
        }
        try {
            mode = modeValue(up);
        } catch (const Failure& e) {
            bad.mode = e;
        }
        if (bad.time || bad.band || bad.mode) {
            f.bad.emplace(static_cast<std::uint32_t>(i), std::move(bad));
            continue;
        }
        key.assign(1, static_cast<char>(band.size()));
        key.append(band).append(mode);
        f.key[i] = keys.emplace(key, static_cast<std::uint32_t>(keys.size())).first->second;
    }
    return f;
}

std::string_view timeOnOf(const Fields& f, const std::vector<std::string_view>& records,
                          std::size_t i) {
    return records[i].substr(f.timeOn[i].offset, f.timeOn[i].length);
}

// The record-by-record scan, used when some field does not convert so that
// the failure comes at exactly the point where the scan meets it.
void scanOneByOne(const std::vector<std::string_view>& records, const Fields& f, WindowTest window,
                  PairingSink& sink) {
    auto badOf = [&](std::size_t i) -> const Fields::Bad* {
        const auto it = f.bad.find(static_cast<std::uint32_t>(i));
        return it == f.bad.end() ? nullptr : &it->second;
    };
    auto timeOf = [&](std::size_t i) {
        if (const auto* bad = badOf(i); bad && bad->time) {
            throw *bad->time;
        }
        return f.time[i];
    };
    // Band and mode are compared through their interned key; a bad one throws
    // in the order band of reference, band of candidate, mode, mode.
    auto sameBandMode = [&](std::size_t ref, std::size_t cand) {
        const auto* br = badOf(ref);
        const auto* bc = badOf(cand);
        if (br && br->band)
            throw *br->band;
        if (bc && bc->band)
            throw *bc->band;
        if (br && br->mode)
            throw *br->mode;
        if (bc && bc->mode)
            throw *bc->mode;
        return f.key[ref] == f.key[cand];
    };
    std::vector<std::size_t> list(records.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i] = i;
    }
    std::size_t head = 0;
    std::vector<std::size_t> rest;
    while (head < list.size()) {
        const std::size_t ref = list[head];
        const double refTime = timeOf(ref);
        rest.clear();
        for (std::size_t p = head + 1; p < list.size(); ++p) {
            sink.poll();
            const std::size_t cand = list[p];
            const double candTime = timeOf(cand);
            if (withinWindow(refTime, candTime, window.units, window.noLimit) &&
                sameBandMode(ref, cand)) {
                sink.duplicate(ref, cand, timeOnOf(f, records, ref));
            } else {
                rest.push_back(cand);
            }
        }
        sink.kept(ref);
        list.assign(rest.begin(), rest.end());
        head = 0;
    }
}

}  // namespace

void pairCall(const std::vector<std::string_view>& records, std::string_view call,
              WindowTest window, PairingSink& sink) {
    const Fields f = takeFields(records, call);
    if (!f.bad.empty()) {
        scanOneByOne(records, f, window, sink);
        return;
    }
    const std::size_t n = records.size();
    // dupOf[i]: the kept record that i repeats, or kNone when i is kept.
    std::vector<std::uint32_t> dupOf(n, kNone);
    if (window.noLimit) {
        std::unordered_map<std::uint32_t, std::uint32_t> first;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [it, fresh] = first.emplace(f.key[i], static_cast<std::uint32_t>(i));
            if (!fresh) {
                dupOf[i] = it->second;
            }
        }
    } else if (window.units > 0) {
        // Kept records of one band and mode lie a full window apart, so at
        // most two of them can be within the window of any record.
        std::unordered_map<std::uint32_t, std::multimap<double, std::uint32_t>> kept;
        for (std::size_t i = 0; i < n; ++i) {
            auto& byTime = kept[f.key[i]];
            const double t = f.time[i];
            std::uint32_t best = kNone;
            const auto at = byTime.lower_bound(t);
            for (auto it = at;
                 it != byTime.end() && withinWindow(it->first, t, window.units, false); ++it) {
                best = std::min(best, it->second);
            }
            for (auto it = at; it != byTime.begin();) {
                --it;
                if (!withinWindow(it->first, t, window.units, false)) {
                    break;
                }
                best = std::min(best, it->second);
            }
            if (best != kNone) {
                dupOf[i] = best;
            } else {
                byTime.emplace(t, static_cast<std::uint32_t>(i));
            }
        }
    }
    // Output order: per kept record in log order, its duplicates, then itself.
    std::vector<std::uint32_t> firstDup(n, kNone);
    std::vector<std::uint32_t> lastDup(n, kNone);
    std::vector<std::uint32_t> nextDup(n, kNone);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t ref = dupOf[i];
        if (ref == kNone) {
            continue;
        }
        if (firstDup[ref] == kNone) {
            firstDup[ref] = static_cast<std::uint32_t>(i);
        } else {
            nextDup[lastDup[ref]] = static_cast<std::uint32_t>(i);
        }
        lastDup[ref] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t ref = 0; ref < n; ++ref) {
        if (dupOf[ref] != kNone) {
            continue;
        }
        for (std::uint32_t d = firstDup[ref]; d != kNone; d = nextDup[d]) {
            sink.poll();
            sink.duplicate(ref, d, timeOnOf(f, records, ref));
        }
        sink.kept(ref);
    }
}

}  // namespace kmv
