#include "search/comparison.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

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

// Dense ids for pairs of ids, in the order first seen.
class PairIds {
  public:
    std::uint32_t idOf(std::uint32_t a, std::uint32_t b) {
        const std::uint64_t key = (std::uint64_t{a} << 32) | b;
        return ids_.try_emplace(key, static_cast<std::uint32_t>(ids_.size())).first->second;
    }

  private:
    boost::unordered_flat_map<std::uint64_t, std::uint32_t> ids_;
};

// Dense ids for texts, equal exactly when the texts are.
class TextIds {
  public:
    std::uint32_t idOf(std::string_view text) {
        if (const auto found = ids_.find(text); found != ids_.end()) {
            return found->second;
        }
        const auto id = static_cast<std::uint32_t>(ids_.size());
        ids_.emplace(std::string(text), id);
        return id;
    }

  private:
    // Looked up by view, without building a string.
    struct Hash : boost::hash<std::string_view> {
        using is_transparent = void;
    };
    boost::unordered_flat_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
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

// Every tag that a rule reads a record by.
constexpr auto kReadTags = [] {
    std::array<std::string_view, kLocatedTags.size() + 1> tags{};
    std::copy(kLocatedTags.begin(), kLocatedTags.end(), tags.begin());
    tags.back() = kCallTag;
    return tags;
}();

}  // namespace

std::size_t copyReadParts(std::string_view record, char* out) {
    // A rule finds the first place of its tag, so a part must begin there:
    // only the bytes of the parts come before it in the copy, and no tag
    // spans the space between two parts.
    const auto at = locateTags(record, kReadTags);
    std::array<std::pair<std::size_t, std::size_t>, kReadTags.size()> parts;
    std::size_t count = 0;
    for (std::size_t k = 0; k < kReadTags.size(); ++k) {
        if (at[k] == std::string_view::npos) {
            continue;
        }
        // In order of place, as they come in (a handful at most).
        std::size_t to = count++;
        for (; to > 0 && parts[to - 1].first > at[k]; --to) {
            parts[to] = parts[to - 1];
        }
        parts[to] = {at[k], fieldReach(record, at[k], kReadTags[k])};
    }
    std::size_t written = 0;
    std::size_t k = 0;
    while (k < count) {
        const std::size_t begin = parts[k].first;
        std::size_t end = parts[k].second;
        // A part one byte after another is copied with that byte, as the
        // space would take it anyway: one copy the fewer. (No tag that the
        // byte may begin comes first: the parts begin at the first ones.)
        for (++k; k < count && parts[k].first <= end + 1; ++k) {
            end = std::max(end, parts[k].second);
        }
        if (written != 0) {
            out[written++] = ' ';
        }
        record.copy(out + written, end - begin, begin);
        written += end - begin;
    }
    return written;
}

struct FieldReader::Tables {
    std::array<TextIds, kCompared> texts;  // each compared field's texts
    // agree[k]: agree[k - 1] and field k's text id together (unused for 0).
    std::array<PairIds, kCompared> agree;
};

FieldReader::FieldReader() : tables_(std::make_unique<Tables>()) {}

FieldReader::~FieldReader() = default;

void FieldReader::read(std::span<const std::string_view> records, std::span<RecordFields> out,
                       BadRecords& bad) {
    Tables& t = *tables_;
    bad.clear();
    std::string value;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view text = records[i];
        const auto at = locateTags(text, kLocatedTags);
        RecordFields& f = out[i];
        f = RecordFields{};
        BadFields b;
        b.time = tryQsoTime(text, at[kDateAt], at[kTimeOnAt], f.time);
        if (!b.timeFails()) {
            f.timeOn = timeOnSpan(text, at[kTimeOnAt]).value_or(Span{});
        }
        // Every field is read, so that each fault is at hand; the ids stop
        // at the first that fails.
        bool agreeing = true;
        for (std::size_t k = 0; k < kCompared; ++k) {
            const ComparedField& field = kComparedFields[k];
            if (!field.read(text, field.tag, at[k], value)) {
                b.fields |= static_cast<std::uint8_t>(1u << k);
                agreeing = false;
            } else if (agreeing) {
                const std::uint32_t id = t.texts[k].idOf(value);
                f.agree[k] = k == 0 ? id : t.agree[k].idOf(f.agree[k - 1], id);
            }
        }
        if (b.timeFails() || b.fields != 0) {
            b.record = static_cast<std::uint32_t>(i);
            bad.push_back(b);
        }
    }
}

FieldFailure fieldFailure(std::string_view text, std::string_view call, const BadFields& bad,
                          std::size_t read) {
    const auto at = locateTags(text, kLocatedTags);
    if (read == kTimeRead) {
        return FieldFailure(timeFailure(text, at[kDateAt], at[kTimeOnAt], call, bad.time),
                            bad.record, std::string(faultField(bad.time)));
    }
    const ComparedField& field = kComparedFields[read];
    return FieldFailure(field.failure(text, field.tag, at[read]), bad.record,
                        lengthField(field.tag));
}

}  // namespace kmv
