#include "search/comparison.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include "adif/conversions.h"
#include "adif/modes.h"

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

// The tags the rows of any rule read, and the time's, located in one pass.
enum RuleTag : std::size_t {
    kBandAt,
    kModeAt,
    kSubmodeAt,
    kStationAt,
    kOperatorAt,
    kSatelliteAt,
    kRuleDateAt,
    kRuleTimeOnAt,
    kRuleTags
};
constexpr std::array<std::string_view, kRuleTags> kRuleLocated{
    "<BAND:",     "<MODE:",     "<SUBMODE:", "<STATION_CALLSIGN:",
    "<OPERATOR:", "<SAT_NAME:", kQsoDateTag, kTimeOnTag};
constexpr auto kRuleReadTags = [] {
    std::array<std::string_view, kRuleLocated.size() + 1> tags{};
    std::copy(kRuleLocated.begin(), kRuleLocated.end(), tags.begin());
    tags.back() = kCallTag;
    return tags;
}();

// A row's value, read from the record at the located tags into `out`
// (upper-cased); nothing when a length does not convert, with the tag whose
// length that is.
struct RowRead {
    bool ok = true;
    std::size_t failingTag = kBandAt;
};

// Reads one text field; false, and the tag, when its length does not convert.
bool readText(std::string_view text, const std::array<std::size_t, kRuleTags>& at, std::size_t tag,
              std::string& out, RowRead& read) {
    if (tryTextValue(text, kRuleLocated[tag], at[tag], out)) {
        return true;
    }
    read = RowRead{false, tag};
    return false;
}

RowRead readRow(Row row, std::string_view text, const std::array<std::size_t, kRuleTags>& at,
                std::string& out, std::string& submode) {
    RowRead read;
    switch (row) {
        case Row::Band:
            readText(text, at, kBandAt, out, read);
            break;
        case Row::Mode:
            readText(text, at, kModeAt, out, read);
            break;
        case Row::NormalMode:
        case Row::Submode:
        case Row::Family:
            // The mode's reading needs both fields; either's length failing
            // fails it.
            if (readText(text, at, kModeAt, out, read) &&
                readText(text, at, kSubmodeAt, submode, read)) {
                // Views into the tables or the two texts: copied out before
                // either text changes.
                std::string value(row == Row::Family       ? modeFamily(out, submode)
                                  : row == Row::NormalMode ? normalMode(out, submode).mode
                                                           : normalMode(out, submode).submode);
                out = std::move(value);
            }
            break;
        case Row::Station:
            readText(text, at, at[kStationAt] != std::string_view::npos ? kStationAt : kOperatorAt,
                     out, read);
            break;
        case Row::Satellite:
            readText(text, at, kSatelliteAt, out, read);
            break;
    }
    return read;
}

// The record's time and where TIME_ON's value stands; a fault in `bad`.
[[gnu::always_inline]] inline void readTime(std::string_view text, std::size_t dateAt,
                                            std::size_t timeOnAt, RecordFields& f, BadFields& bad) {
    bad.time = tryQsoTime(text, dateAt, timeOnAt, f.time);
    if (!bad.timeFails()) {
        f.timeOn = timeOnSpan(text, timeOnAt).value_or(Span{});
    }
}

// Parts of `record` that `tags` read (copyReadParts).
template <std::size_t N>
std::size_t copyPartsOf(std::string_view record, char* out,
                        const std::array<std::string_view, N>& tags) {
    // A rule finds the first place of its tag, so a part must begin there:
    // only the bytes of the parts come before it in the copy, and no tag
    // spans the space between two parts.
    const auto at = locateTags(record, tags);
    std::array<std::pair<std::size_t, std::size_t>, N> parts;
    std::size_t count = 0;
    for (std::size_t k = 0; k < N; ++k) {
        if (at[k] == std::string_view::npos) {
            continue;
        }
        // In order of place, as they come in (a handful at most).
        std::size_t to = count++;
        for (; to > 0 && parts[to - 1].first > at[k]; --to) {
            parts[to] = parts[to - 1];
        }
        parts[to] = {at[k], fieldReach(record, at[k], tags[k])};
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

}  // namespace

Comparison Comparison::of(const MatchRule& rule) {
    Comparison c;
    c.size_ = 0;
    c.rows_[c.size_++] = Row::Band;
    switch (rule.mode) {
        case MatchRule::ModeLevel::Exact:
            c.rows_[c.size_++] = Row::Mode;
            break;
        case MatchRule::ModeLevel::Submode:
            c.rows_[c.size_++] = Row::NormalMode;
            c.rows_[c.size_++] = Row::Submode;
            break;
        case MatchRule::ModeLevel::Family:
            c.rows_[c.size_++] = Row::Family;
            break;
    }
    if (rule.station) {
        c.rows_[c.size_++] = Row::Station;
    }
    if (rule.satellite) {
        c.rows_[c.size_++] = Row::Satellite;
    }
    return c;
}

std::size_t copyReadParts(std::string_view record, char* out, const Comparison& comparison) {
    return comparison.isDefault() ? copyPartsOf(record, out, kReadTags)
                                  : copyPartsOf(record, out, kRuleReadTags);
}

struct FieldReader::Tables {
    std::array<TextIds, kMostCompared> texts;  // each compared field's texts
    // agree[k]: the key of fields before k and field k's text id together
    // (unused for 0).
    std::array<PairIds, kMostCompared> agree;
};

FieldReader::FieldReader(const Comparison& comparison)
    : comparison_(comparison), tables_(std::make_unique<Tables>()) {}

FieldReader::~FieldReader() = default;

void FieldReader::read(std::span<const std::string_view> records, std::span<RecordFields> out,
                       BadRecords& bad) {
    if (!comparison_.isDefault()) {
        readRows(records, out, bad);
        return;
    }
    Tables& t = *tables_;
    bad.clear();
    std::string value;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view text = records[i];
        const auto at = locateTags(text, kLocatedTags);
        RecordFields& f = out[i];
        f = RecordFields{};
        BadFields b;
        readTime(text, at[kDateAt], at[kTimeOnAt], f, b);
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

void FieldReader::readRows(std::span<const std::string_view> records, std::span<RecordFields> out,
                           BadRecords& bad) {
    Tables& t = *tables_;
    const std::size_t size = comparison_.size();
    bad.clear();
    std::string value;
    std::string submode;
    std::string joined;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view text = records[i];
        const auto at = locateTags(text, kRuleLocated);
        RecordFields& f = out[i];
        f = RecordFields{};
        BadFields b;
        readTime(text, at[kRuleDateAt], at[kRuleTimeOnAt], f, b);
        // The fields but the last as one text, each value after its length
        // (no two lists of values join alike): one look-up for them all.
        bool agreeing = true;
        joined.clear();
        for (std::size_t k = 0; k < size; ++k) {
            if (!readRow(comparison_.row(k), text, at, value, submode).ok) {
                b.fields |= static_cast<std::uint8_t>(1u << k);
                agreeing = false;
                continue;
            }
            if (!agreeing) {
                continue;
            }
            if (k + 1 < size) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, value.size()).ptr;
                joined.append(digits, end).append(1, ':').append(value);
                if (k + 2 == size) {
                    f.agree[0] = t.texts[0].idOf(joined);
                }
            } else {
                f.agree[1] = t.agree[1].idOf(f.agree[0], t.texts[1].idOf(value));
            }
        }
        if (b.timeFails() || b.fields != 0) {
            b.record = static_cast<std::uint32_t>(i);
            bad.push_back(b);
        }
    }
}

void prefixKeys(std::span<const std::string_view> records, std::size_t count,
                const Comparison& comparison, std::vector<std::uint32_t>& out) {
    out.assign(records.size(), 0);
    TextIds keys;
    std::string joined;
    std::string value;
    std::string submode;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto at = locateTags(records[i], kRuleLocated);
        joined.clear();
        bool read = true;
        for (std::size_t k = 0; k < count && read; ++k) {
            read = readRow(comparison.row(k), records[i], at, value, submode).ok;
            // Each value's length first: no two lists of values join alike.
            joined.append(std::to_string(value.size())).append(":").append(value);
        }
        if (read) {
            out[i] = keys.idOf(joined);
        }
    }
}

FieldFailure fieldFailure(std::string_view text, std::string_view call, const BadFields& bad,
                          std::size_t read, const Comparison& comparison) {
    if (read != kTimeRead && !comparison.isDefault()) {
        const auto at = locateTags(text, kRuleLocated);
        std::string value;
        std::string submode;
        const RowRead row = readRow(comparison.row(read), text, at, value, submode);
        const std::string_view tag = kRuleLocated[row.failingTag];
        return FieldFailure(textFailure(text, tag, at[row.failingTag]), bad.record,
                            lengthField(tag));
    }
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
