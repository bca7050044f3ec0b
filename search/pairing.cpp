#include "search/pairing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "adif/fields.h"
#include "platform/failure.h"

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

// The lowest index among the records switched on, of one group, whose QSO
// time lies within the window around a given time. Records stand sorted by
// group and time: the window's records of a group are one run of positions,
// found by binary search (the window test is monotonic in the gap), and a
// tree of minima over the positions answers for the run.
class WindowIndex {
  public:
    // `groupOf(i)` is record i's group, or kNone to leave the record out.
    // Every record starts switched off.
    template <class GroupOf>
    void layout(std::span<const RecordFields> f, GroupOf groupOf) {
        entries_.clear();
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (const std::uint32_t group = groupOf(i); group != kNone) {
                entries_.push_back(Entry{group, static_cast<std::uint32_t>(i), f[i].time});
            }
        }
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.group != b.group ? a.group < b.group : a.time < b.time;
        });
        at_.assign(f.size(), kNone);
        for (std::size_t p = 0; p < entries_.size(); ++p) {
            at_[entries_[p].record] = static_cast<std::uint32_t>(p);
        }
        size_ = 1;
        while (size_ < entries_.size()) {
            size_ *= 2;
        }
        switchAllOff();
    }

    void switchAllOff() { tree_.assign(2 * size_, kNone); }

    void switchOn(std::uint32_t record) {
        if (at_[record] == kNone) {
            return;
        }
        for (std::size_t p = at_[record] + size_; p > 0 && record < tree_[p]; p /= 2) {
            tree_[p] = record;
        }
    }

    // kNone when there is none. The test's gap is the same whichever time
    // is taken as the reference's.
    std::uint32_t lowest(std::uint32_t group, double time, WindowTest window) const {
        const auto [groupBegin, groupEnd] =
            std::equal_range(entries_.begin(), entries_.end(), Entry{group, 0, 0},
                             [](const Entry& a, const Entry& b) { return a.group < b.group; });
        auto within = [&](const Entry& e) {
            return withinWindow(e.time, time, window.units, window.noLimit);
        };
        const auto from = std::partition_point(
            groupBegin, groupEnd, [&](const Entry& e) { return e.time < time && !within(e); });
        const auto to = std::partition_point(
            from, groupEnd, [&](const Entry& e) { return e.time < time || within(e); });
        std::uint32_t best = kNone;
        std::size_t l = static_cast<std::size_t>(from - entries_.begin()) + size_;
        std::size_t r = static_cast<std::size_t>(to - entries_.begin()) + size_;
        for (; l < r; l /= 2, r /= 2) {
            if (l & 1) {
                best = std::min(best, tree_[l++]);
            }
            if (r & 1) {
                best = std::min(best, tree_[--r]);
            }
        }
        return best;
    }

  private:
    struct Entry {
        std::uint32_t group;
        std::uint32_t record;
        double time;
    };
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> at_;    // each record's position, or kNone
    std::vector<std::uint32_t> tree_;  // minima; the positions' leaves from size_ on
    std::size_t size_ = 1;
};

// A read of a field that does not convert, placed in the record-by-record
// scan: the pass (its reference), the comparison within the pass (its
// candidate; the reference itself for the reference's own time), and the
// read within the comparison, in the order the scan makes them.
struct Meeting {
    enum Read {
        kReferenceTime,
        kCandidateTime,
        kReferenceBand,
        kCandidateBand,
        kReferenceMode,
        kCandidateMode
    };
    std::uint32_t reference = 0;
    std::uint32_t candidate = 0;
    Read read = kReferenceTime;
    const Failure* failure = nullptr;

    bool before(const Meeting& other) const {
        return std::tie(reference, candidate, read) <
               std::tie(other.reference, other.candidate, other.read);
    }
};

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
    // For a call with fields that do not convert: each record's entry in its
    // BadRecords (kNone for a sound record); the records listed by the last
    // pass that still holds them (see firstFailure).
    std::vector<std::uint32_t> badAt;
    std::vector<std::uint32_t> lastPassHead, lastPassNext;
    WindowIndex index;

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

    // Fills dupOf. Records marked in `badAt` (when it is not empty) match
    // nothing: they are kept and take no duplicates.
    void classify(std::span<const RecordFields> f, WindowTest window);
    std::optional<Meeting> firstFailure(std::span<const RecordFields> f, const BadRecords& bad,
                                        WindowTest window);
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
    auto isolated = [&](std::size_t i) { return !badAt.empty() && badAt[i] != kNone; };
    if (window.noLimit) {
        // The first record of each band and mode takes all the others. Key
        // ids count the keys of the whole run, so the table is kept from call
        // to call and only this call's entries are touched, then set back.
        for (std::size_t i = 0; i < n; ++i) {
            if (isolated(i)) {
                continue;
            }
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
        for (std::size_t i = 0; i < n; ++i) {
            if (!isolated(i)) {
                firstOfKey[f[i].key] = kNone;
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
        if (isolated(i)) {
            continue;
        }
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

// The record-by-record scan makes its passes in record order, one per kept
// record, each comparing the reference with every later record still in the
// list, in order; within a comparison it reads the times, then the bands
// (reference first), then the modes, each only when the earlier tests
// passed. Until it first reads a field that does not convert, it goes
// exactly as if the records holding such fields matched nothing, which is
// how dupOf was found; so the first failure is the earliest of the first
// reads of each failing field, and each of those follows from dupOf:
// - every time is read in the first pass, the reference's first (so the
//   times of records whose time fails, left at 0 here, can place no read
//   before that failure);
// - a record whose band (or mode) fails is never removed, so it is read at
//   the pass of the earliest kept record before it within the window (on
//   the same band, for a mode); failing that, at its own pass, against the
//   first later record still in the list within the window (on its band).
//   A record met there whose own field fails counts all the same: that
//   field's own first read comes no later.
std::optional<Meeting> Pairer::State::firstFailure(std::span<const RecordFields> f,
                                                   const BadRecords& bad, WindowTest window) {
    const std::size_t n = f.size();
    std::optional<Meeting> first;
    auto meet = [&](std::uint32_t reference, std::uint32_t candidate, Meeting::Read read,
                    const Failure& failure) {
        const Meeting m{reference, candidate, read, &failure};
        if (!first || m.before(*first)) {
            first = m;
        }
    };
    bool bands = false;
    bool modes = false;
    for (const BadFields& b : bad) {
        if (b.time && !first) {
            meet(0, static_cast<std::uint32_t>(b.record),
                 b.record == 0 ? Meeting::kReferenceTime : Meeting::kCandidateTime, *b.time);
        }
        bands = bands || b.band;
        modes = modes || (!b.band && b.mode);  // a mode is read only after the band
    }
    if (!bands && !modes) {
        return first;
    }
    // A record stays in the list up to the pass of the kept record that takes
    // it, or up to the pass just before its own when nothing takes it.
    lastPassHead.assign(n, kNone);
    lastPassNext.resize(n);
    for (std::size_t c = 1; c < n; ++c) {
        const std::uint32_t last = dupOf[c] != kNone ? dupOf[c] : static_cast<std::uint32_t>(c - 1);
        lastPassNext[c] = lastPassHead[last];
        lastPassHead[last] = static_cast<std::uint32_t>(c);
    }
    auto search = [&](bool band, auto groupOf) {
        auto failing = [&](const BadFields& b) -> const std::optional<Failure>& {
            return band ? b.band : b.mode;
        };
        auto reads = [&](const BadFields& b) {
            return band ? b.band.has_value() : !b.band && b.mode;
        };
        // As a candidate: the earliest kept record within the window, if it
        // comes before.
        index.layout(f, groupOf);
        for (std::size_t r = 0; r < n; ++r) {
            if (dupOf[r] == kNone) {
                index.switchOn(static_cast<std::uint32_t>(r));
            }
        }
        for (const BadFields& b : bad) {
            const auto x = static_cast<std::uint32_t>(b.record);
            if (reads(b)) {
                const std::uint32_t r = index.lowest(groupOf(x), f[x].time, window);
                if (r < x) {
                    meet(r, x, band ? Meeting::kCandidateBand : Meeting::kCandidateMode,
                         *failing(b));
                }
            }
        }
        // As the reference of its own pass: the records still in the list are
        // those whose last pass is this one or later, switched on from the
        // last pass down.
        index.switchAllOff();
        std::size_t pass = n;
        for (auto b = bad.rbegin(); b != bad.rend(); ++b) {
            const auto x = static_cast<std::uint32_t>(b->record);
            if (!reads(*b)) {
                continue;
            }
            while (pass > x) {
                --pass;
                for (std::uint32_t c = lastPassHead[pass]; c != kNone; c = lastPassNext[c]) {
                    index.switchOn(c);
                }
            }
            const std::uint32_t c = index.lowest(groupOf(x), f[x].time, window);
            if (c != kNone) {
                meet(x, c, band ? Meeting::kReferenceBand : Meeting::kReferenceMode, *failing(*b));
            }
        }
    };
    if (bands) {
        search(true, [](std::size_t) { return std::uint32_t{0}; });
    }
    if (modes) {
        // Only records whose band reads can agree on the band.
        search(false, [&](std::size_t i) {
            return badAt[i] != kNone && bad[badAt[i]].band ? kNone : f[i].band;
        });
    }
    return first;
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
    s.badAt.clear();
    if (!bad.empty()) {
        s.badAt.assign(n, kNone);
        for (std::size_t k = 0; k < bad.size(); ++k) {
            s.badAt[bad[k].record] = static_cast<std::uint32_t>(k);
        }
    }
    s.classify(fields, window);
    const std::optional<Meeting> failure =
        bad.empty() ? std::nullopt : s.firstFailure(fields, bad, window);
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
    // A failure ends the output where the scan meets it: within the pass of
    // a kept record, before the comparison that reads the field.
    for (std::size_t ref = 0; ref < n; ++ref) {
        if (s.dupOf[ref] != kNone) {
            continue;
        }
        const bool failsHere = failure && failure->reference == ref;
        for (std::uint32_t d = s.firstDup[ref];
             d != kNone && !(failsHere && d >= failure->candidate); d = s.nextDup[d]) {
            sink.poll();
            sink.duplicate(ref, d, timeOnOf(ref));
        }
        if (failsHere) {
            throw *failure->failure;
        }
        sink.kept(ref);
    }
}

void pairCall(std::span<const std::string_view> records, std::string_view call, WindowTest window,
              PairingSink& sink) {
    Pairer().pair(records, call, window, sink);
}

}  // namespace kmv
