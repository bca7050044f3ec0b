/*
 * Turns the planned contacts into ADIF text and writes it to an open file. For each contact
 * RecordText builds a list of tagged fields, writeLog joins them in the chosen layout, and Writer
 * gathers the text into large blocks. Call sign, name and place follow from the call index alone,
 * while frequency, reports, comments and confirmations are drawn, record by record, from the
 * generator the plan has already used. The last flush has to come at the end, as it reports
 * whether any write failed.
 */
#include "gen_log_write.h"

#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

#include "gen_log_tables.h"

namespace genlog {

namespace {

// Days since 1970-01-01 to year, month, day (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Moves the origin to 0000-03-01. With years that start in March, the leap day is the last day
    // of the year. Day 7305 becomes 726773: era 4, doe 142385, yoe 389, doy 306, mp 10, which
    // gives 1990-01-01.
    z += 719468;
    // Rounds down for negative days too, so that doe stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

constexpr std::int64_t kEpochDays = 7305;  // 1990-01-01 counted from 1970-01-01

// Turns a pool index into a distinct, plausible call sign. The index is first
// spread over the whole space so that popular calls do not share a prefix.
class CallPool {
  public:
    CallPool() {
        // 90 prefixes, 10 digits and 18278 suffixes make 16450200 calls. A multiplier with no
        // common factor with that number maps distinct indices below it to distinct calls; steps
        // of 2 keep it odd, as the capacity is even.
        capacity_ = static_cast<std::uint64_t>(std::size(kPrefixes)) * 10 * kSuffixes;
        while (std::gcd(multiplier_, capacity_) != 1) {
            multiplier_ += 2;
        }
    }

    std::uint64_t capacity() const { return capacity_; }

    std::string call(std::uint64_t index) const {
        // Splits the number into prefix, digit and suffix, each taking its share by remainder and
        // division. Index 0 gives 12345: remainder 15 is WB, then 137 gives the digit 7 and leaves
        // 13, the letter N, so WB7N.
        std::uint64_t r = (index * multiplier_ + 12345) % capacity_;
        std::string out = kPrefixes[r % std::size(kPrefixes)];
        r /= std::size(kPrefixes);
        out += static_cast<char>('0' + r % 10);
        r /= 10;
        // 1 to 3 suffix letters; the count is part of the number so calls stay distinct.
        if (r < 26) {
            out += static_cast<char>('A' + r);
        } else if (r < 26 + 26 * 26) {
            r -= 26;
            out += static_cast<char>('A' + r / 26);
            out += static_cast<char>('A' + r % 26);
        } else {
            // Numbers from 702 up get three letters: index 1 arrives here with 1124, which leaves
            // 422 and so AQG.
            r -= 26 + 26 * 26;
            out += static_cast<char>('A' + r / 676);
            out += static_cast<char>('A' + r / 26 % 26);
            out += static_cast<char>('A' + r % 26);
        }
        // A few stations sign portable or mobile.
        const std::uint64_t h = (index + 1) * 0x9e3779b97f4a7c15ULL >> 56;
        // h is the top byte of a hash of the index, so a call signs the same way each time: about
        // 3 in 256 portable, 1 in 256 mobile.
        if (h < 3) {
            out += "/P";
        } else if (h < 4) {
            out += "/M";
        }
        return out;
    }

  private:
    static constexpr std::uint64_t kSuffixes = 26 + 26 * 26 + 26 * 26 * 26;
    std::uint64_t capacity_ = 0;
    std::uint64_t multiplier_ = 1000003;
};

// Gathers text and hands it to the file in blocks of at least 1 MiB, but for the last. It does not
// own the file and has no destructor that writes, so flush must be called at the end.
class Writer {
  public:
    explicit Writer(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }
    void append(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushAt) {
            flush();
        }
    }
    bool flush() {
        if (!buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            // The failure is remembered, since append drops the result of flush; a later good
            // write does not hide it.
            failed_ = true;
        }
        buffer_.clear();
        return !failed_;
    }

  private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* file_;
    std::string buffer_;
    bool failed_ = false;
};

// The length counts bytes, not letters: CALL with WB7N gets the length 4. Only A to Z in the name
// are turned to small letters, whatever the locale; the value is left as it is.
void field(std::string& out, std::string_view name, std::string_view value, bool lower) {
    out += '<';
    for (char c : name) {
        out += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out += ':';
    out += std::to_string(value.size());
    out += '>';
    out += value;
}

std::string tagged(std::string_view name, std::string_view value, bool lower) {
    std::string f;
    field(f, name, value, lower);
    return f;
}

// One record's fields, drawing from the same generator as the plan.
class RecordText {
  public:
    RecordText(const Options& options, Rng& rng) : opt_(options), rng_(rng) {}

    void fill(const Qso& q, bool lower, std::vector<std::string>& out) {
        out.clear();
        if (opt_.kind == Case::BareCalls) {
            out.push_back(tagged("CALL", bareCall(q.call), lower));
            return;
        }
        const Band& band = kBands[q.band];
        const Mode& mode = kModes[q.mode];
        int y = 0, mo = 0, d = 0;
        civilFromDays(kEpochDays + q.time / 86400, y, mo, d);
        // Together with the day above, 90061 seconds are one day and 3661 seconds, so the date is
        // 19900102 and the time 010101.
        const std::int64_t sod = q.time % 86400;
        char date[16];
        char time[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", y, mo, d);
        std::snprintf(time, sizeof time, "%02d%02d%02d", static_cast<int>(sod / 3600),
                      static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60));
        char freq[32];
        std::snprintf(freq, sizeof freq, "%.6f",
                      band.lowMHz + rng_.unit() * (band.highMHz - band.lowMHz));

        out.push_back(tagged("CALL", pool_.call(static_cast<std::uint64_t>(q.call)), lower));
        out.push_back(tagged("QSO_DATE", date, lower));
        out.push_back(tagged("TIME_ON", time, lower));
        if (q.badBand) {
            out.push_back(std::string(lower ? "<band:X>" : "<BAND:X>") + band.name);
        } else {
            out.push_back(tagged("BAND", band.name, lower));
        }
        if (!opt_.minimal) {
            out.push_back(tagged("FREQ", freq, lower));
        }
        // The string made by ownMode lives until the end of this statement, long enough for the
        // view tagged takes of it. SUBMODE and the reports still follow the drawn mode.
        out.push_back(
            tagged("MODE", opt_.kind == Case::OwnMode ? ownMode(q.ownMode) : mode.name, lower));
        if (opt_.minimal) {
            return;
        }
        if (mode.submode != nullptr) {
            out.push_back(tagged("SUBMODE", mode.submode, lower));
        }
        out.push_back(tagged("RST_SENT", report(mode.rstKind), lower));
        out.push_back(tagged("RST_RCVD", report(mode.rstKind), lower));
        // Name and QTH are stable for a call, as a logging program would fill them in.
        const auto h = static_cast<std::uint64_t>(q.call) * 0x9e3779b97f4a7c15ULL;
        if ((h >> 60) < 13) {
            out.push_back(tagged("NAME", kNames[(h >> 20) % std::size(kNames)], lower));
        }
        if ((h >> 56) % 16 < 6) {
            out.push_back(tagged("QTH", kQths[(h >> 30) % std::size(kQths)], lower));
        }
        if (rng_.chance(0.2)) {
            out.push_back(tagged("COMMENT", kComments[rng_.below(std::size(kComments))], lower));
        }
        if (opt_.confirmed) {
            confirmations(date, lower, out);
        }
    }

    // The statuses a logbook holds: sent mostly, received less often, each
    // with the QSO's date as its date (close enough for timing).
    void confirmations(const char* date, bool lower, std::vector<std::string>& out) {
        static constexpr std::array<std::pair<const char*, const char*>, 6> kPairs = {{
            {"QSL_SENT", "QSLSDATE"},
            {"QSL_RCVD", "QSLRDATE"},
            {"LOTW_QSL_SENT", "LOTW_QSLSDATE"},
            {"LOTW_QSL_RCVD", "LOTW_QSLRDATE"},
            {"EQSL_QSL_SENT", "EQSL_QSLSDATE"},
            {"EQSL_QSL_RCVD", "EQSL_QSLRDATE"},
        }};
        static constexpr std::array<const char*, 5> kStatuses = {"Y", "Y", "N", "R", "Q"};
        for (std::size_t k = 0; k < kPairs.size(); ++k) {
            // Even places in kPairs are the sent statuses, odd ones the received, so the pairs
            // must stay in that order.
            if (!rng_.chance(k % 2 == 0 ? 0.7 : 0.4)) {
                continue;
            }
            const char* status = kStatuses[rng_.below(kStatuses.size())];
            out.push_back(tagged(kPairs[k].first, status, lower));
            if (status[0] == 'Y') {
                out.push_back(tagged(kPairs[k].second, date, lower));
            }
        }
    }

    // "M" and a number in base 36: distinct for every QSO of a log, and short
    // enough for a one-digit length.
    static std::string ownMode(std::int64_t number) {
        std::string digits;
        auto rest = static_cast<std::uint64_t>(number);
        // The body runs once even for 0, which gives M0. Digits come out lowest first and go in at
        // the front: 36 gives M10.
        do {
            digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rest % 36]);
            rest /= 36;
        } while (rest > 0);
        return "M" + digits;
    }

    // "K" and six digits in base 36: distinct for every QSO of a log of up to
    // 2 x 10^9, and always seven letters long.
    static std::string bareCall(std::int64_t number) {
        std::string call = "K000000";
        auto rest = static_cast<std::uint64_t>(number);
        // Stops before place 0, which keeps the K, and leaves the unused places at 0: 37 gives
        // K000011.
        for (std::size_t at = call.size() - 1; at > 0 && rest > 0; --at, rest /= 36) {
            call[at] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rest % 36];
        }
        return call;
    }

    std::string report(int kind) {
        char buf[8];
        switch (kind) {
            case 0:
                // A sign and at least two digits: 5 becomes +05 and -7 becomes -07.
                std::snprintf(buf, sizeof buf, "%+03d", static_cast<int>(rng_.between(-24, 10)));
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "5%d", static_cast<int>(rng_.between(3, 9)));
                break;
            default:
                std::snprintf(buf, sizeof buf, "5%d9", static_cast<int>(rng_.between(3, 9)));
                break;
        }
        return buf;
    }

    const Options& opt_;
    Rng& rng_;
    CallPool pool_;
};

}  // namespace

bool writeLog(std::FILE* file, const Options& opt, const std::vector<Qso>& qsos, Rng& rng) {
    Writer out(file);
    const std::string& eol = opt.eol;
    // An ADIF file that starts with an opening angle bracket has no header, so plain text comes
    // first.
    out.append("Generated ADIF log for duplicate-search benchmarks" + eol);
    out.append("seed " + std::to_string(opt.seed) + ", " + std::to_string(opt.records) +
               " records" + eol + eol);
    std::string header;
    field(header, "ADIF_VER", "3.1.4", false);
    header += eol;
    field(header, "PROGRAMID", "kmv_gen_log", false);
    header += eol;
    field(header, "PROGRAMVERSION", "1.0", false);
    header += eol + "<EOH>" + eol;
    if (opt.layout == Layout::Wrapped) {
        header += eol;
    }
    out.append(header);

    RecordText record(opt, rng);
    std::vector<std::string> fields;
    std::string text;
    for (const Qso& q : qsos) {
        // Only the mixed case draws here, so upper and lower logs of one seed hold the same
        // contacts and values.
        const bool lower =
            opt.tagCase == TagCase::Lower || (opt.tagCase == TagCase::Mixed && rng.chance(0.5));
        record.fill(q, lower, fields);
        text.clear();
        switch (opt.layout) {
            case Layout::Record:
                for (const auto& f : fields) {
                    text += f;
                    text += ' ';
                }
                text += lower ? "<eor>" : "<EOR>";
                text += eol;
                break;
            case Layout::Field:
                for (const auto& f : fields) {
                    text += f;
                    text += eol;
                }
                text += lower ? "<eor>" : "<EOR>";
                text += eol;
                break;
            case Layout::Wrapped: {
                // Five fields break after the second. A single field gives half = 0, which k + 1
                // never equals, so a bare call stays on one line with its end mark.
                const std::size_t half = fields.size() / 2;
                for (std::size_t k = 0; k < fields.size(); ++k) {
                    text += fields[k];
                    text += ' ';
                    if (k + 1 == half) {
                        text += eol;
                    }
                }
                text += lower ? "<eor>" : "<EOR>";
                text += eol;
                text += eol;
                break;
            }
        }
        out.append(text);
    }
    return out.flush();
}

}  // namespace genlog
