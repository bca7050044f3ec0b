#include "search/pairing.h"

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "adif/failure.h"
#include "adif/fields.h"

namespace kmv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The id of a text in an interning table, added when new.
std::uint32_t idOf(std::unordered_map<std::string, std::uint32_t>& ids, const std::string& text) {
    const auto found = ids.find(text);
    if (found != ids.end()) {
        return found->second;
    }
    const auto id = static_cast<std::uint32_t>(ids.size());
    ids.emplace(text, id);
    return id;
}

// A field that does not convert keeps its failure, to be raised when the scan
// first needs it.
struct BadFields {
    std::optional<Failure> time, band, mode;
};

// The record-by-record scan, used when some field does not convert so that
// the failure comes at exactly the point where the scan meets it.
template <class TimeOnOf>
void scanOneByOne(std::size_t n, const std::vector<double>& times,
                  const std::vector<std::uint32_t>& bands, const std::vector<std::uint32_t>& keys,
                  const std::unordered_map<std::uint32_t, BadFields>& bad, WindowTest window,
                  PairingSink& sink, TimeOnOf timeOnOf) {
    auto badOf = [&](std::size_t i) -> const BadFields* {
        const auto it = bad.find(static_cast<std::uint32_t>(i));
        return it == bad.end() ? nullptr : &it->second;
    };
    auto timeOf = [&](std::size_t i) {
        if (const auto* b = badOf(i); b && b->time) {
            throw *b->time;
        }
        return times[i];
    };
    // Bands are read (reference first) and compared before the modes, which
    // are read only when the bands agree; a value that does not convert
    // throws when it is read.
    auto sameBandMode = [&](std::size_t ref, std::size_t cand) {
        const auto* br = badOf(ref);
        const auto* bc = badOf(cand);
        if (br && br->band) {
            throw *br->band;
        }
        if (bc && bc->band) {
            throw *bc->band;
        }
        if (bands[ref] != bands[cand]) {
            return false;
        }
        if (br && br->mode) {
            throw *br->mode;
        }
        if (bc && bc->mode) {
            throw *bc->mode;
        }
        return keys[ref] == keys[cand];
    };
    std::vector<std::size_t> list(n);
    for (std::size_t i = 0; i < n; ++i) {
        list[i] = i;
    }
    std::vector<std::size_t> rest;
    while (!list.empty()) {
        const std::size_t ref = list[0];
        const double refTime = timeOf(ref);
        rest.clear();
        for (std::size_t p = 1; p < list.size(); ++p) {
            sink.poll();
            const std::size_t cand = list[p];
            const double candTime = timeOf(cand);
            if (withinWindow(refTime, candTime, window.units, window.noLimit) &&
                sameBandMode(ref, cand)) {
                sink.duplicate(ref, cand, timeOnOf(ref));
            } else {
                rest.push_back(cand);
            }
        }
        sink.kept(ref);
        list.swap(rest);
    }
}

}  // namespace

struct Pairer::State {
    // Per record of the call in hand.
    std::vector<double> time;
    std::vector<std::uint32_t> band;  // the band, interned for the run
    std::vector<std::uint32_t> key;   // band and mode, interned for the run
    std::vector<Span> timeOn;
    std::vector<std::uint32_t> dupOf;  // the kept record it repeats, or kNone
    std::vector<std::uint32_t> firstDup, lastDup, nextDup, nextKept;
    std::unordered_map<std::uint32_t, BadFields> bad;
    std::unordered_map<std::string, std::uint32_t> bandIds;
    std::unordered_map<std::string, std::uint32_t> keyIds;
    std::vector<std::uint32_t> firstOfKey;
    std::string keyText;

    // Kept records by band-and-mode key and time bucket: open addressing,
    // slots from older calls told apart by their generation.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t head = kNone;
        std::uint32_t generation = 0;
    };
    std::vector<Slot> slots;
    std::size_t mask = 0;  // slots in use for the call in hand, minus one
    std::uint32_t generation = 0;

    void takeFields(std::span<const std::string_view> records, std::string_view call);
    void classify(WindowTest window);
    // The slot of `bucketKey`, or the free slot where it would go.
    Slot& slotFor(std::uint64_t bucketKey);
};

// Band-and-mode key and time bucket in one number (buckets stay far below
// 2^39 in magnitude for any date the conversion accepts).
std::uint64_t bucketKeyOf(std::uint32_t key, std::int64_t bucket) {
    constexpr std::int64_t kOffset = std::int64_t{1} << 39;
    return (static_cast<std::uint64_t>(key) << 40) |
           (static_cast<std::uint64_t>(bucket + kOffset) & ((std::uint64_t{1} << 40) - 1));
}

void Pairer::State::takeFields(std::span<const std::string_view> records, std::string_view call) {
    const std::size_t n = records.size();
    time.resize(n);
    band.resize(n);
    key.resize(n);
    timeOn.resize(n);
    bad.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view text = records[i];
        const TagPositions tags = locateTags(text);
        BadFields b;
        try {
            time[i] = qsoTime(text, tags, call);
            timeOn[i] = timeOnSpan(text, tags).value_or(Span{});
        } catch (const Failure& e) {
            b.time = e;
        }
        std::string bandText;
        std::string modeText;
        try {
            bandText = bandValue(text, tags);
        } catch (const Failure& e) {
            b.band = e;
        }
        try {
            modeText = modeValue(text, tags);
        } catch (const Failure& e) {
            b.mode = e;
        }
        band[i] = b.band ? kNone : idOf(bandIds, bandText);
        key[i] = kNone;
        if (!b.band && !b.mode) {
            keyText.assign(1, static_cast<char>(bandText.size()));
            keyText.append(bandText).append(modeText);
            key[i] = idOf(keyIds, keyText);
        }
        if (b.time || b.band || b.mode) {
            bad.emplace(static_cast<std::uint32_t>(i), std::move(b));
        }
    }
}

Pairer::State::Slot& Pairer::State::slotFor(std::uint64_t bucketKey) {
    std::uint64_t h = bucketKey * 0x9E3779B97F4A7C15ull;
    for (std::size_t at = (h ^ (h >> 31)) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.generation != generation || slot.key == bucketKey) {
            return slot;
        }
    }
}

void Pairer::State::classify(WindowTest window) {
    const std::size_t n = time.size();
    dupOf.assign(n, kNone);
    if (window.noLimit) {
        // The first record of each band and mode takes all the others.
        firstOfKey.assign(keyIds.size(), kNone);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t& first = firstOfKey[key[i]];
            if (first == kNone) {
                first = static_cast<std::uint32_t>(i);
            } else {
                dupOf[i] = first;
            }
        }
        return;
    }
    if (window.units <= 0) {
        return;  // no gap is below a window of 0
    }
    // Kept records of one band and mode lie a full window apart, so a bucket
    // one window wide holds at most a couple of them, and every kept record
    // within the window of a time lies within two buckets of its own. Buckets
    // are indexed four at a time, so one look-up or two cover the five.
    const auto width = static_cast<double>(windowLength(window.units));
    std::size_t size = 64;
    while (size < 2 * n) {
        size *= 2;
    }
    if (slots.size() < size) {
        slots.assign(size, Slot{});
        generation = 0;
    }
    mask = size - 1;
    if (++generation == 0) {
        slots.assign(slots.size(), Slot{});
        generation = 1;
    }
    nextKept.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = time[i];
        const auto bucket = static_cast<std::int64_t>(std::floor(t / width));
        std::uint32_t best = kNone;
        for (std::int64_t group = (bucket - 2) >> 2; group <= (bucket + 2) >> 2; ++group) {
            const Slot& slot = slotFor(bucketKeyOf(key[i], group));
            if (slot.generation != generation) {
                continue;  // no kept record there
            }
            for (std::uint32_t k = slot.head; k != kNone; k = nextKept[k]) {
                if (k < best && withinWindow(time[k], t, window.units, false)) {
                    best = k;
                }
            }
        }
        if (best != kNone) {
            dupOf[i] = best;
            continue;
        }
        const std::uint64_t own = bucketKeyOf(key[i], bucket >> 2);
        Slot& slot = slotFor(own);
        if (slot.generation != generation) {
            slot = Slot{own, kNone, generation};
        }
        nextKept[i] = slot.head;
        slot.head = static_cast<std::uint32_t>(i);
    }
}

Pairer::Pairer() : state_(std::make_unique<State>()) {}

Pairer::~Pairer() = default;

void Pairer::pair(std::span<const std::string_view> records, std::string_view call,
                  WindowTest window, PairingSink& sink) {
    State& s = *state_;
    const std::size_t n = records.size();
    s.takeFields(records, call);
    auto timeOnOf = [&](std::size_t i) {
        return records[i].substr(s.timeOn[i].offset, s.timeOn[i].length);
    };
    if (!s.bad.empty()) {
        scanOneByOne(n, s.time, s.band, s.key, s.bad, window, sink, timeOnOf);
        return;
    }
    s.classify(window);
    // Output order: per kept record in log order, its duplicates, then itself.
    s.firstDup.assign(n, kNone);
    s.lastDup.assign(n, kNone);
    s.nextDup.assign(n, kNone);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t ref = s.dupOf[i];
        if (ref == kNone) {
            continue;
        }
        if (s.firstDup[ref] == kNone) {
            s.firstDup[ref] = static_cast<std::uint32_t>(i);
        } else {
            s.nextDup[s.lastDup[ref]] = static_cast<std::uint32_t>(i);
        }
        s.lastDup[ref] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t ref = 0; ref < n; ++ref) {
        if (s.dupOf[ref] != kNone) {
            continue;
        }
        for (std::uint32_t d = s.firstDup[ref]; d != kNone; d = s.nextDup[d]) {
            sink.poll();
            sink.duplicate(ref, d, timeOnOf(ref));
        }
        sink.kept(ref);
    }
}

void pairCall(std::span<const std::string_view> records, std::string_view call, WindowTest window,
              PairingSink& sink) {
    Pairer().pair(records, call, window, sink);
}

}  // namespace kmv
