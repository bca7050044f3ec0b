#include "search/pairing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "adif/failure.h"
#include "adif/fields.h"

namespace kmv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Dense ids for pairs of words: open addressing, as the sets are small and
// looked up once per record.
class PairIds {
  public:
    std::uint32_t idOf(std::uint64_t a, std::uint64_t b) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(a, b) & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.id == kNone) {
                slot = Slot{a, b, count_++};
                return slot.id;
            }
            if (slot.a == a && slot.b == b) {
                return slot.id;
            }
        }
    }

  private:
    struct Slot {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::uint32_t id = kNone;
    };
    static std::size_t hash(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == kNone) {
                continue;
            }
            std::size_t at = hash(slot.a, slot.b) & mask;
            while (slots_[at].id != kNone) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
    std::vector<Slot> slots_;
    std::uint32_t count_ = 0;
};

// Ids for texts, equal exactly when the texts are. Band and mode texts are
// short: up to fifteen bytes they are packed, with their length, into two
// words; longer ones go through a map and get ids of their own range.
class TextIds {
  public:
    std::uint32_t idOf(std::string_view text) {
        if (text.size() > 15) {
            const auto found = long_.find(std::string(text));
            if (found != long_.end()) {
                return found->second;
            }
            const auto id = kLong | static_cast<std::uint32_t>(long_.size());
            long_.emplace(std::string(text), id);
            return id;
        }
        char packed[16] = {};
        packed[0] = static_cast<char>(text.size());
        std::memcpy(packed + 1, text.data(), text.size());
        std::uint64_t words[2];
        std::memcpy(words, packed, sizeof words);
        return short_.idOf(words[0], words[1]);
    }

  private:
    static constexpr std::uint32_t kLong = std::uint32_t{1} << 31;
    PairIds short_;
    std::unordered_map<std::string, std::uint32_t> long_;
};

// The record-by-record scan, used when some field does not convert so that
// the failure comes at exactly the point where the scan meets it.
template <class TimeOnOf>
void scanOneByOne(std::span<const RecordFields> fields, const BadRecords& bad, WindowTest window,
                  PairingSink& sink, TimeOnOf timeOnOf) {
    const std::size_t n = fields.size();
    std::vector<const BadFields*> badOf(n, nullptr);
    for (const BadFields& b : bad) {
        badOf[b.record] = &b;
    }
    auto timeOf = [&](std::size_t i) {
        if (const auto* b = badOf[i]; b && b->time) {
            throw *b->time;
        }
        return fields[i].time;
    };
    // Bands are read (reference first) and compared before the modes, which
    // are read only when the bands agree; a value that does not convert
    // throws when it is read.
    auto sameBandMode = [&](std::size_t ref, std::size_t cand) {
        const auto* br = badOf[ref];
        const auto* bc = badOf[cand];
        if (br && br->band) {
            throw *br->band;
        }
        if (bc && bc->band) {
            throw *bc->band;
        }
        if (fields[ref].band != fields[cand].band) {
            return false;
        }
        if (br && br->mode) {
            throw *br->mode;
        }
        if (bc && bc->mode) {
            throw *bc->mode;
        }
        return fields[ref].key == fields[cand].key;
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

struct FieldReader::Tables {
    TextIds bandIds;
    TextIds modeIds;
    PairIds keyIds;  // band and mode ids together
};

FieldReader::FieldReader() : tables_(std::make_unique<Tables>()) {}

FieldReader::~FieldReader() = default;

void FieldReader::read(std::span<const std::string_view> records, std::string_view call,
                       std::span<RecordFields> out, BadRecords& bad) {
    Tables& t = *tables_;
    bad.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view text = records[i];
        const TagPositions tags = locateTags(text);
        RecordFields& f = out[i];
        f = RecordFields{};
        BadFields b;
        try {
            f.time = qsoTime(text, tags, call);
            f.timeOn = timeOnSpan(text, tags).value_or(Span{});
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
        if (!b.band) {
            f.band = t.bandIds.idOf(bandText);
            if (!b.mode) {
                f.key = t.keyIds.idOf(f.band, t.modeIds.idOf(modeText));
            }
        }
        if (b.time || b.band || b.mode) {
            b.record = i;
            bad.push_back(std::move(b));
        }
    }
}

struct Pairer::State {
    FieldReader reader;  // for calls whose fields were not read beforehand
    std::vector<RecordFields> fields;
    BadRecords bad;
    // Per record of the call in hand.
    std::vector<std::uint32_t> dupOf;  // the kept record it repeats, or kNone
    std::vector<std::uint32_t> firstDup, lastDup, nextDup, nextKept;
    std::vector<std::uint32_t> firstOfKey;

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

    void classify(std::span<const RecordFields> f, WindowTest window);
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

Pairer::State::Slot& Pairer::State::slotFor(std::uint64_t bucketKey) {
    std::uint64_t h = bucketKey * 0x9E3779B97F4A7C15ull;
    for (std::size_t at = (h ^ (h >> 31)) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.generation != generation || slot.key == bucketKey) {
            return slot;
        }
    }
}

void Pairer::State::classify(std::span<const RecordFields> f, WindowTest window) {
    const std::size_t n = f.size();
    dupOf.assign(n, kNone);
    if (window.noLimit) {
        // The first record of each band and mode takes all the others. Key
        // ids count the keys of the whole run, so the table is kept from call
        // to call and only this call's entries are touched, then set back.
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t key = f[i].key;
            if (key >= firstOfKey.size()) {
                firstOfKey.resize(std::size_t{key} + 1, kNone);
            }
            std::uint32_t& first = firstOfKey[key];
            if (first == kNone) {
                first = static_cast<std::uint32_t>(i);
            } else {
                dupOf[i] = first;
            }
        }
        for (const RecordFields& r : f) {
            firstOfKey[r.key] = kNone;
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
        const double t = f[i].time;
        const auto bucket = static_cast<std::int64_t>(std::floor(t / width));
        std::uint32_t best = kNone;
        for (std::int64_t group = (bucket - 2) >> 2; group <= (bucket + 2) >> 2; ++group) {
            const Slot& slot = slotFor(bucketKeyOf(f[i].key, group));
            if (slot.generation != generation) {
                continue;  // no kept record there
            }
            for (std::uint32_t k = slot.head; k != kNone; k = nextKept[k]) {
                if (k < best && withinWindow(f[k].time, t, window.units, false)) {
                    best = k;
                }
            }
        }
        if (best != kNone) {
            dupOf[i] = best;
            continue;
        }
        const std::uint64_t own = bucketKeyOf(f[i].key, bucket >> 2);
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
    s.fields.resize(records.size());
    s.reader.read(records, call, s.fields, s.bad);
    pair(records, s.fields, s.bad, window, sink);
}

void Pairer::pair(std::span<const std::string_view> records, std::span<const RecordFields> fields,
                  const BadRecords& bad, WindowTest window, PairingSink& sink) {
    State& s = *state_;
    const std::size_t n = records.size();
    auto timeOnOf = [&](std::size_t i) {
        return records[i].substr(fields[i].timeOn.offset, fields[i].timeOn.length);
    };
    if (!bad.empty()) {
        scanOneByOne(fields, bad, window, sink, timeOnOf);
        return;
    }
    s.classify(fields, window);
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
