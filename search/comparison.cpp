#include "search/comparison.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "adif/conversions.h"

namespace kmv {

std::int32_t windowUnits(std::string_view secondsText) {
    return tryParseInt(secondsText).value_or(0);
}

long double windowLength(std::int32_t units) {
    static constexpr long double kUnit = 347.0L / 30000000.0L;
    return static_cast<long double>(units) * kUnit;
}

bool withinWindow(double reference, double candidate, std::int32_t units, bool noLimit) {
    const long double gap =
        std::fabs(static_cast<long double>(candidate) - static_cast<long double>(reference));
    return gap < windowLength(units) || noLimit;
}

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

// Ids for texts, equal exactly when the texts are. Field texts are short: up
// to fifteen bytes they are packed, with their length, into two words; longer
// ones go through a map and get ids of their own range.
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

// The tags one pass over a record locates: the compared fields', then the
// time's.
constexpr std::size_t kDateAt = kCompared;
constexpr std::size_t kTimeOnAt = kCompared + 1;
constexpr auto kLocatedTags = [] {
    std::array<std::string_view, kCompared + 2> tags{};
    for (std::size_t k = 0; k < kCompared; ++k) {
        tags[k] = kComparedFields[k].tag;
    }
    tags[kDateAt] = kQsoDateTag;
    tags[kTimeOnAt] = kTimeOnTag;
    return tags;
}();

}  // namespace

struct FieldReader::Tables {
    std::array<TextIds, kCompared> texts;  // each compared field's texts
    // agree[k]: agree[k - 1] and field k's text id together (unused for 0).
    std::array<PairIds, kCompared> agree;
};

FieldReader::FieldReader() : tables_(std::make_unique<Tables>()) {}

FieldReader::~FieldReader() = default;

void FieldReader::read(std::span<const std::string_view> records, std::string_view call,
                       std::span<RecordFields> out, BadRecords& bad) {
    Tables& t = *tables_;
    bad.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view text = records[i];
        const auto at = locateTags(text, kLocatedTags);
        RecordFields& f = out[i];
        f = RecordFields{};
        BadFields b;
        try {
            f.time = qsoTime(text, at[kDateAt], at[kTimeOnAt], call);
            f.timeOn = timeOnSpan(text, at[kTimeOnAt]).value_or(Span{});
        } catch (const Failure& e) {
            b.time = e;
        }
        // Every field is read, so that each failure is at hand; the ids stop
        // at the first that fails.
        bool agreeing = true;
        for (std::size_t k = 0; k < kCompared; ++k) {
            const ComparedField& field = kComparedFields[k];
            try {
                const std::string value = field.read(text, field.tag, at[k]);
                if (agreeing) {
                    const std::uint32_t id = t.texts[k].idOf(value);
                    f.agree[k] = k == 0 ? id : t.agree[k].idOf(f.agree[k - 1], id);
                }
            } catch (const Failure& e) {
                b.fields[k] = e;
                agreeing = false;
            }
        }
        if (b.time || b.firstBadField() < kCompared) {
            b.record = i;
            bad.push_back(std::move(b));
        }
    }
}

}  // namespace kmv
