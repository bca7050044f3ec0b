#include "search/pairing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

#include "search/window_index.h"

namespace kmv {
namespace {

constexpr std::uint32_t kNone = WindowIndex::kNone;

// A read of a field that does not convert, placed in the record-by-record
// scan: the pass (its reference), the comparison within the pass (its
// candidate; the reference itself for the reference's own time), and the
// read within the comparison, in the order the scan makes them.
struct Meeting {
    // The reads of one comparison in order: the reference's time, the
    // candidate's, then per compared field the reference's and the
    // candidate's.
    static std::uint32_t timeRead(bool candidate) { return candidate ? 1 : 0; }
    static std::uint32_t fieldRead(std::size_t field, bool candidate) {
        return static_cast<std::uint32_t>(2 + 2 * field) + (candidate ? 1 : 0);
    }
    std::uint32_t reference = 0;
    std::uint32_t candidate = 0;
    std::uint32_t read = 0;
    // The record whose field fails, and which of its reads (kTimeRead or a
    // compared field).
    const BadFields* bad = nullptr;
    std::size_t field = kTimeRead;

    bool before(const Meeting& other) const {
        return std::tie(reference, candidate, read) <
               std::tie(other.reference, other.candidate, other.read);
    }
};

// Throws the failure the scan meets, its message built for it alone.
[[noreturn, gnu::noinline]] void raise(const Meeting& meeting,
                                       std::span<const std::string_view> records,
                                       std::string_view call, const Comparison& comparison) {
    throw fieldFailure(records[meeting.bad->record], call, *meeting.bad, meeting.field, comparison);
}

}  // namespace

struct Pairer::State {
    State(unsigned bits, const Comparison& compared)
        : keyBits(std::clamp(bits, 1u, kPairingKeyBits)), comparison(compared), reader(compared) {}

    const unsigned keyBits;  // kPairingKeyBits
    const Comparison comparison;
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

    // Kept records by key (the compared fields) and time bucket: open addressing,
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
    void classify(std::span<const RecordFields> f, WindowTest window, PairingSink& sink);
    std::optional<Meeting> firstFailure(std::span<const std::string_view> records,
                                        std::span<const RecordFields> f, const BadRecords& bad,
                                        WindowTest window);
    std::vector<std::uint32_t> prefix;  // room for keys the fields do not hold
    // The slot of `key` at `bucketKey` (bucketKeyOf), or the free slot
    // where it would go.
    Slot& slotFor(std::span<const RecordFields> f, std::uint32_t key, std::uint64_t bucketKey);
};

// The time bucket and the low `keyBits` bits of the key in one number:
// buckets stay far below 2^39 in magnitude for any date the conversion
// accepts, so the bucket's part is exact and only keys that share those bits
// share the number.
std::uint64_t bucketKeyOf(std::uint32_t key, std::int64_t bucket, unsigned keyBits) {
    constexpr std::int64_t kOffset = std::int64_t{1} << 39;
    const unsigned bucketBits = 64 - keyBits;
    const std::uint64_t keyPart = key & ((std::uint64_t{1} << keyBits) - 1);
    return (keyPart << bucketBits) |
           (static_cast<std::uint64_t>(bucket + kOffset) & ((std::uint64_t{1} << bucketBits) - 1));
}

Pairer::State::Slot& Pairer::State::slotFor(std::span<const RecordFields> f, std::uint32_t key,
                                            std::uint64_t bucketKey) {
    std::uint64_t h = bucketKey * 0x9E3779B97F4A7C15ull;
    for (std::size_t at = (h ^ (h >> 31)) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.generation != generation) {
            return slot;
        }
        // A slot in use always lists a kept record, whose key settles which
        // of the keys that share the number the slot is for (the walk reads
        // that record next anyway).
        if (slot.key == bucketKey && fullKey(f[slot.head]) == key) {
            return slot;
        }
    }
}

void Pairer::State::classify(std::span<const RecordFields> f, WindowTest window,
                             PairingSink& sink) {
    const std::size_t n = f.size();
    dupOf.assign(n, kNone);
    auto isolated = [&](std::size_t i) { return !badAt.empty() && badAt[i] != kNone; };
    auto midCall = [&](std::size_t i) {
        if ((i + 1) % kRecordsBetweenPoints == 0) {
            sink.midCall();
        }
    };
    if (window.noLimit) {
        // The first record of each key takes all the others. Key
        // ids count the keys of the whole run, so the table is kept from call
        // to call and only this call's entries are touched, then set back.
        for (std::size_t i = 0; i < n; ++i) {
            midCall(i);
            if (isolated(i)) {
                continue;
            }
            const std::uint32_t key = fullKey(f[i]);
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
                firstOfKey[fullKey(f[i])] = kNone;
            }
        }
        return;
    }
    if (window.units <= 0) {
        return;  // no gap is below a window of 0
    }
    // Kept records of one key lie a full window apart, so a bucket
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
        midCall(i);
        if (isolated(i)) {
            continue;
        }
        const double t = f[i].time;
        const auto bucket = static_cast<std::int64_t>(std::floor(t / width));
        const std::uint32_t key = fullKey(f[i]);
        std::uint32_t best = kNone;
        for (std::int64_t group = (bucket - 2) >> 2; group <= (bucket + 2) >> 2; ++group) {
            const Slot& slot = slotFor(f, key, bucketKeyOf(key, group, keyBits));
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
        const std::uint64_t own = bucketKeyOf(key, bucket >> 2, keyBits);
        Slot& slot = slotFor(f, key, own);
        if (slot.generation != generation) {
            slot = Slot{own, kNone, generation};
        }
        nextKept[i] = slot.head;
        slot.head = static_cast<std::uint32_t>(i);
    }
}

// The record-by-record scan makes its passes in record order, one per kept
// record, each comparing the reference with every later record still in the
// list, in order; within a comparison it reads the times, then each compared
// field in turn (reference first), each only when the earlier tests passed.
// Until it first reads a field that does not convert, it goes exactly as if
// the records holding such fields matched nothing, which is how dupOf was
// found; so the first failure is the earliest of the first reads of each
// failing field, and each of those follows from dupOf:
// - every time is read in the first pass, the reference's first (so the
//   times of records whose time fails, left at 0 here, can place no read
//   before that failure);
// - a record whose compared field fails is never removed, so the field is
//   read at the pass of the earliest kept record before it within the window
//   that agrees on the fields before it; failing that, at its own pass,
//   against the first later record still in the list within the window that
//   agrees on those fields. A record met there whose own field fails counts
//   all the same: that field's own first read comes no later.
std::optional<Meeting> Pairer::State::firstFailure(std::span<const std::string_view> records,
                                                   std::span<const RecordFields> f,
                                                   const BadRecords& bad, WindowTest window) {
    const std::size_t n = f.size();
    std::optional<Meeting> first;
    auto meet = [&](std::uint32_t reference, std::uint32_t candidate, std::uint32_t read,
                    const BadFields& failing, std::size_t field) {
        const Meeting m{reference, candidate, read, &failing, field};
        if (!first || m.before(*first)) {
            first = m;
        }
    };
    // Which compared fields fail where the scan can read them: none after
    // the first that fails in a record.
    const std::size_t size = comparison.size();
    std::array<bool, kMostCompared> failing{};
    bool any = false;
    for (const BadFields& b : bad) {
        if (b.timeFails() && !first) {
            meet(0, b.record, Meeting::timeRead(b.record != 0), b, kTimeRead);
        }
        if (const std::size_t k = b.firstBadField(); k < size) {
            failing[k] = any = true;
        }
    }
    if (!any) {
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
    for (std::size_t field = 0; field < size; ++field) {
        if (!failing[field]) {
            continue;
        }
        // The records hold the keys of all fields but the last and of all;
        // a rule of more fields has the others read again, here only.
        const bool held = field == 0 || field + 1 >= size;
        if (!held) {
            prefixKeys(records, field, comparison, prefix);
        }
        auto reads = [&](const BadFields& b) { return b.firstBadField() == field; };
        // Records compared on this field: those that agree on the ones before
        // it, which all read.
        auto groupOf = [&](std::size_t i) {
            return badAt[i] != kNone && bad[badAt[i]].firstBadField() < field ? kNone
                   : held ? agreeing(f[i], field, size)
                          : prefix[i];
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
                    meet(r, x, Meeting::fieldRead(field, true), b, field);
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
            // A pass after the earliest failure found so far cannot hold one
            // before it.
            if (!reads(*b) || (first && x > first->reference)) {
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
                meet(x, c, Meeting::fieldRead(field, false), *b, field);
            }
        }
    }
    return first;
}

Pairer::Pairer(unsigned keyBits, const Comparison& comparison)
    : state_(std::make_unique<State>(keyBits, comparison)) {}

Pairer::~Pairer() = default;

void Pairer::pair(std::span<const std::string_view> records, std::string_view call,
                  WindowTest window, PairingSink& sink) {
    State& s = *state_;
    s.fields.resize(records.size());
    s.reader.read(records, s.fields, s.bad);
    pair(records, call, s.fields, s.bad, window, sink);
}

void Pairer::pair(std::span<const std::string_view> records, std::string_view call,
                  std::span<const RecordFields> fields, const BadRecords& bad, WindowTest window,
                  PairingSink& sink) {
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
    s.classify(fields, window, sink);
    const std::optional<Meeting> failure =
        bad.empty() ? std::nullopt : s.firstFailure(records, fields, bad, window);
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
    std::size_t written = 0;
    auto midCall = [&] {
        if (++written % kRecordsBetweenPoints == 0) {
            sink.midCall();
        }
    };
    for (std::size_t ref = 0; ref < n; ++ref) {
        if (s.dupOf[ref] != kNone) {
            continue;
        }
        const bool failsHere = failure && failure->reference == ref;
        for (std::uint32_t d = s.firstDup[ref];
             d != kNone && !(failsHere && d >= failure->candidate); d = s.nextDup[d]) {
            sink.poll();
            sink.duplicate(ref, d, timeOnOf(ref));
            midCall();
        }
        if (failsHere) {
            raise(*failure, records, call, s.comparison);
        }
        sink.kept(ref);
        midCall();
    }
}

void pairCall(std::span<const std::string_view> records, std::string_view call, WindowTest window,
              PairingSink& sink) {
    Pairer().pair(records, call, window, sink);
}

}  // namespace kmv
