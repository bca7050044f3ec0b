// kmv_gen_log: writes a realistic ADIF contact log for benchmarks and tests.
//
// The output depends only on the options and the seed: the random numbers come
// from our own generator and distributions (the standard library's
// distributions differ between implementations), so a log can be rebuilt
// anywhere from its command line.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "Usage: kmv_gen_log [options] OUTPUT\n"
    "Writes a generated ADIF log to OUTPUT.\n"
    "\n"
    "  --records N      number of records (default 10000)\n"
    "  --seed S         seed of the random numbers (default 1)\n"
    "  --dupes PCT      share of records that repeat a recent QSO of the same call,\n"
    "                   band and mode a few seconds later (default 2)\n"
    "  --layout L       record: one record per line (default); field: one field per\n"
    "                   line and <EOR> on a line of its own; wrapped: each record over\n"
    "                   two lines followed by a blank line\n"
    "  --eol E          crlf (default), lf or cr\n"
    "  --tag-case C     upper (default), lower or mixed (chosen per record)\n"
    "  --case K         normal (default); one-call: every record has the same call\n"
    "                   on a few bands and modes; one-call-bad-band: the same, but\n"
    "                   the middle record's BAND length is not a number and its\n"
    "                   time lies a month after the others, so that no comparison\n"
    "                   reads it (a run with a window completes); all-repeat: every\n"
    "                   call occurs --repeats times; own-mode: as all-repeat, but\n"
    "                   each QSO has a mode of its own (a QSO logged again keeps\n"
    "                   it), so that the log holds as many modes as QSOs\n"
    "  --repeats R      occurrences of each call for --case all-repeat and own-mode\n"
    "                   (default 4)\n"
    "  --calls P        size of the call pool for --case normal (default 2 x records,\n"
    "                   at least 1000)\n"
    "  --zipf S         exponent of the call popularity (default 1.0)\n"
    "  --help           show this help and exit\n";

// xoshiro256** seeded through splitmix64.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) {
        for (auto& word : s_) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Uniform in [0, n); the tiny modulo bias does not matter here.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }

    bool chance(double p) { return unit() < p; }

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> s_{};
};

// Picks an index from fixed weights.
class Weighted {
  public:
    explicit Weighted(std::vector<double> weights) : cdf_(weights.size()) {
        std::partial_sum(weights.begin(), weights.end(), cdf_.begin());
        for (auto& c : cdf_) {
            c /= cdf_.back();
        }
    }
    std::size_t pick(Rng& rng) const {
        const auto it = std::upper_bound(cdf_.begin(), cdf_.end(), rng.unit());
        return std::min(static_cast<std::size_t>(it - cdf_.begin()), cdf_.size() - 1);
    }

  private:
    std::vector<double> cdf_;
};

struct Band {
    const char* name;
    double lowMHz;
    double highMHz;
    double weight;
};

constexpr Band kBands[] = {
    {"160m", 1.810, 1.990, 2},  {"80m", 3.500, 3.800, 8},    {"60m", 5.351, 5.366, 1},
    {"40m", 7.000, 7.200, 20},  {"30m", 10.100, 10.150, 7},  {"20m", 14.000, 14.350, 30},
    {"17m", 18.068, 18.168, 8}, {"15m", 21.000, 21.450, 10}, {"12m", 24.890, 24.990, 4},
    {"10m", 28.000, 29.700, 7}, {"6m", 50.000, 52.000, 2},   {"2m", 144.000, 146.000, 1},
};

struct Mode {
    const char* name;
    const char* submode;  // nullptr when the mode has none
    int rstKind;          // 0: signal report in dB, 1: phone, 2: telegraphy and data
    double weight;
};

constexpr Mode kModes[] = {
    {"FT8", nullptr, 0, 50}, {"SSB", nullptr, 1, 20}, {"CW", nullptr, 2, 17}, {"MFSK", "FT4", 0, 7},
    {"RTTY", nullptr, 2, 3}, {"FM", nullptr, 1, 2},   {"PSK", "PSK31", 2, 1},
};

// Letters-and-digits prefixes; each is followed by one digit and a suffix, so
// the same string can never come from two prefixes.
constexpr const char* kPrefixes[] = {
    "K",  "W",  "N",  "AA", "AB", "KA", "KB", "KC", "KD", "KE", "KF", "KG", "KI", "KJ", "WA",
    "WB", "VE", "VA", "G",  "M",  "2E", "F",  "DL", "DJ", "DK", "DO", "DB", "DF", "DG", "DH",
    "I",  "IK", "IZ", "EA", "EB", "EC", "CT", "PA", "PD", "ON", "OZ", "SM", "SA", "LA", "OH",
    "OK", "OM", "SP", "SQ", "HA", "YO", "LZ", "UA", "RA", "UR", "UT", "YL", "LY", "ES", "JA",
    "JH", "JR", "JE", "BG", "BH", "HL", "VK", "ZL", "PY", "PU", "LU", "CE", "CX", "ZS", "9A",
    "S5", "E7", "YU", "SV", "TA", "4X", "HB", "OE", "EI", "GI", "GM", "GW", "TF", "OY", "CO",
};

constexpr const char* kNames[] = {
    "John",    "Mike",    "Bob",     "Jim",      "Dave",  "Tom",    "Bill",  "Steve",  "Peter",
    "Hans",    "Klaus",   "Jürgen",  "Wolfgang", "Jean",  "Pierre", "Marco", "Luca",   "Giuseppe",
    "José",    "Carlos",  "Antonio", "Jan",      "Piotr", "Pavel",  "Ivan",  "Sergey", "Alex",
    "Takashi", "Hiroshi", "Kenji",   "Wei",      "Chen",  "Kim",    "Lee",   "Bruce",  "Ian",
    "Sue",     "Mary",    "Anna",    "Eva",      "Olga",  "Maria",  "Ole",   "Lars",   "Mikko",
    "Erik",    "Nils",    "Ben",     "Rick",     "Chuck", "Ed",     "Al",    "Joe",    "Frank",
};

constexpr const char* kQths[] = {
    "Springfield", "Boston",     "Denver",       "Toronto",  "Berlin",    "Hamburg", "Munich",
    "Paris",       "Lyon",       "Milano",       "Roma",     "Madrid",    "Lisboa",  "Amsterdam",
    "Brussels",    "Copenhagen", "Stockholm",    "Oslo",     "Helsinki",  "Prague",  "Warsaw",
    "Budapest",    "Vienna",     "Zurich",       "Tokyo",    "Osaka",     "Seoul",   "Sydney",
    "Auckland",    "Sao Paulo",  "Buenos Aires", "Santiago", "Cape Town", "Athens",  "Istanbul",
    "Reykjavik",   "Dublin",     "Glasgow",      "Cardiff",  "Havana",    "Kyiv",    "Riga",
};

constexpr const char* kComments[] = {
    "TNX QSO 73",
    "Nice signal",
    "QSB",
    "Contest QSO",
    "POTA activation",
    "SOTA summit",
    "QSL via bureau",
    "QSL via LoTW and eQSL",
    "First QSO with this country",
    "Weak but readable",
    "Band opening to the south",
    "Mobile station",
    "Sked as agreed on the cluster",
    "Portable, running 5 W into a wire",
    "Rig: IC-7300, 100 W, dipole",
    "73 and good DX",
};

enum class Layout { Record, Field, Wrapped };
enum class TagCase { Upper, Lower, Mixed };
enum class Case { Normal, OneCall, OneCallBadBand, AllRepeat, OwnMode };

struct Options {
    std::int64_t records = 10000;
    std::uint64_t seed = 1;
    double dupesPct = 2.0;
    Layout layout = Layout::Record;
    std::string eol = "\r\n";
    TagCase tagCase = TagCase::Upper;
    Case kind = Case::Normal;
    std::int64_t repeats = 4;
    std::int64_t calls = 0;
    double zipf = 1.0;
    std::string output;
};

struct Qso {
    std::int64_t call;  // index into the call pool
    std::int64_t time;  // seconds since 1990-01-01 00:00:00
    std::size_t band;
    std::size_t mode;
    bool badBand = false;      // a BAND length that is not a number
    std::int64_t ownMode = 0;  // for --case own-mode
};

// Days since 1970-01-01 to year, month, day (proleptic Gregorian).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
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
        capacity_ = static_cast<std::uint64_t>(std::size(kPrefixes)) * 10 * kSuffixes;
        while (std::gcd(multiplier_, capacity_) != 1) {
            multiplier_ += 2;
        }
    }

    std::uint64_t capacity() const { return capacity_; }

    std::string call(std::uint64_t index) const {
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
            r -= 26 + 26 * 26;
            out += static_cast<char>('A' + r / 676);
            out += static_cast<char>('A' + r / 26 % 26);
            out += static_cast<char>('A' + r % 26);
        }
        // A few stations sign portable or mobile.
        const std::uint64_t h = (index + 1) * 0x9e3779b97f4a7c15ULL >> 56;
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

// Zipf-distributed pool indices, popularity falling as 1 / (rank + 40)^s so
// that even the busiest call holds a small share of a large log.
class Zipf {
  public:
    Zipf(std::int64_t size, double s) : cdf_(static_cast<std::size_t>(size)) {
        double sum = 0;
        for (std::size_t k = 0; k < cdf_.size(); ++k) {
            sum += std::pow(static_cast<double>(k) + 41.0, -s);
            cdf_[k] = sum;
        }
        for (auto& c : cdf_) {
            c /= sum;
        }
    }
    std::int64_t pick(Rng& rng) const {
        const auto it = std::upper_bound(cdf_.begin(), cdf_.end(), rng.unit());
        return std::min(static_cast<std::int64_t>(it - cdf_.begin()),
                        static_cast<std::int64_t>(cdf_.size()) - 1);
    }

  private:
    std::vector<double> cdf_;
};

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

class Generator {
  public:
    explicit Generator(const Options& options)
        : opt_(options),
          rng_(options.seed),
          bandPick_(weights(kBands)),
          modePick_(weights(kModes)) {}

    // Fills the QSO list: calls, bands, modes and times, duplicates included.
    void plan() {
        const auto n = static_cast<std::size_t>(opt_.records);
        qsos_.reserve(n);
        std::vector<std::int64_t> calls = chooseCalls();
        // The one call works only a few bands and modes.
        std::vector<std::pair<std::size_t, std::size_t>> oneCallSlots;
        if (opt_.kind == Case::OneCall || opt_.kind == Case::OneCallBadBand) {
            for (std::size_t i = 0; i < 3; ++i) {
                oneCallSlots.emplace_back(bandPick_.pick(rng_), modePick_.pick(rng_));
            }
            oneCallSlots.emplace_back(oneCallSlots[0].first, oneCallSlots[1].second);
        }
        std::int64_t clock = rng_.between(0, 365 * 86400);
        const double dupeShare = opt_.dupesPct / 100.0;
        for (std::size_t i = 0; i < n; ++i) {
            clock += gap();
            if (i > 0 && rng_.chance(dupeShare)) {
                // The same contact logged again a few seconds after a recent one.
                const std::size_t back = std::min<std::size_t>(i, 1 + rng_.below(8));
                Qso dupe = qsos_[i - back];
                dupe.time += rng_.between(0, 40);
                clock = std::max(clock, dupe.time);
                qsos_.push_back(dupe);
                ++dupes_;
                continue;
            }
            Qso q{calls[i], clock, bandPick_.pick(rng_), modePick_.pick(rng_)};
            q.ownMode = static_cast<std::int64_t>(i);
            if (!oneCallSlots.empty()) {
                const auto& slot = oneCallSlots[rng_.below(oneCallSlots.size())];
                q.band = slot.first;
                q.mode = slot.second;
            }
            qsos_.push_back(q);
        }
        if (opt_.kind == Case::OneCallBadBand && n > 0) {
            // Far from every other time, so that no window reaches it.
            Qso& bad = qsos_[n / 2];
            for (const Qso& q : qsos_) {
                bad.time = std::max(bad.time, q.time);
            }
            bad.time += 30 * 86400;
            bad.badBand = true;
        }
    }

    bool write(std::FILE* file) {
        Writer out(file);
        const std::string& eol = opt_.eol;
        out.append("Generated ADIF log for duplicate-search benchmarks" + eol);
        out.append("seed " + std::to_string(opt_.seed) + ", " + std::to_string(opt_.records) +
                   " records" + eol + eol);
        std::string header;
        field(header, "ADIF_VER", "3.1.4", false);
        header += eol;
        field(header, "PROGRAMID", "kmv_gen_log", false);
        header += eol;
        field(header, "PROGRAMVERSION", "1.0", false);
        header += eol + "<EOH>" + eol;
        if (opt_.layout == Layout::Wrapped) {
            header += eol;
        }
        out.append(header);

        std::vector<std::string> fields;
        std::string text;
        for (const Qso& q : qsos_) {
            const bool lower = opt_.tagCase == TagCase::Lower ||
                               (opt_.tagCase == TagCase::Mixed && rng_.chance(0.5));
            recordFields(q, lower, fields);
            text.clear();
            switch (opt_.layout) {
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

    std::int64_t dupes() const { return dupes_; }

  private:
    template <typename T, std::size_t N>
    static std::vector<double> weights(const T (&table)[N]) {
        std::vector<double> w;
        for (const auto& entry : table) {
            w.push_back(entry.weight);
        }
        return w;
    }

    std::vector<std::int64_t> chooseCalls() {
        const auto n = static_cast<std::size_t>(opt_.records);
        std::vector<std::int64_t> calls(n);
        switch (opt_.kind) {
            case Case::Normal: {
                const std::int64_t pool =
                    opt_.calls > 0 ? opt_.calls : std::max<std::int64_t>(1000, 2 * opt_.records);
                const Zipf zipf(pool, opt_.zipf);
                for (auto& c : calls) {
                    c = zipf.pick(rng_);
                }
                break;
            }
            case Case::OneCall:
            case Case::OneCallBadBand:
                std::fill(calls.begin(), calls.end(), static_cast<std::int64_t>(rng_.below(1000)));
                break;
            case Case::AllRepeat:
            case Case::OwnMode: {
                // Each call exactly `repeats` times (the last one perhaps more), shuffled.
                for (std::size_t i = 0; i < n; ++i) {
                    calls[i] = static_cast<std::int64_t>(i) / opt_.repeats;
                }
                if (n % static_cast<std::size_t>(opt_.repeats) == 1 && n > 1) {
                    calls[n - 1] = calls[n - 2];
                }
                for (std::size_t i = n; i > 1; --i) {
                    std::swap(calls[i - 1], calls[rng_.below(i)]);
                }
                break;
            }
        }
        return calls;
    }

    // Seconds between two QSOs: mostly a running session, sometimes a pause,
    // now and then a night or a few days off.
    std::int64_t gap() {
        const double u = rng_.unit();
        if (u < 0.75) {
            return rng_.between(15, 180);
        }
        if (u < 0.988) {
            return rng_.between(180, 1800);
        }
        if (u < 0.998) {
            return rng_.between(3600, 14 * 3600);
        }
        return rng_.between(86400, 4 * 86400);
    }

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

    void recordFields(const Qso& q, bool lower, std::vector<std::string>& out) {
        out.clear();
        const Band& band = kBands[q.band];
        const Mode& mode = kModes[q.mode];
        int y = 0, mo = 0, d = 0;
        civilFromDays(kEpochDays + q.time / 86400, y, mo, d);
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
        out.push_back(tagged("FREQ", freq, lower));
        out.push_back(
            tagged("MODE", opt_.kind == Case::OwnMode ? ownMode(q.ownMode) : mode.name, lower));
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
    }

    // "M" and a number in base 36: distinct for every QSO of a log, and short
    // enough for a one-digit length.
    static std::string ownMode(std::int64_t number) {
        std::string digits;
        auto rest = static_cast<std::uint64_t>(number);
        do {
            digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rest % 36]);
            rest /= 36;
        } while (rest > 0);
        return "M" + digits;
    }

    std::string report(int kind) {
        char buf[8];
        switch (kind) {
            case 0:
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
    Rng rng_;
    Weighted bandPick_;
    Weighted modePick_;
    CallPool pool_;
    std::vector<Qso> qsos_;
    std::int64_t dupes_ = 0;
};

int usageError(const std::string& why) {
    std::fprintf(stderr, "kmv_gen_log: %s\n%.*s", why.c_str(), static_cast<int>(kUsage.size()),
                 kUsage.data());
    return 2;
}

bool parseInt(const std::string& text, std::int64_t& value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return 0;
        }
        if (arg.empty() || arg[0] != '-') {
            if (!opt.output.empty()) {
                return usageError("give exactly one OUTPUT");
            }
            opt.output = arg;
            continue;
        }
        if (i + 1 >= argc) {
            return usageError(arg + " needs a value");
        }
        const std::string value = argv[++i];
        std::int64_t number = 0;
        if (arg == "--records") {
            if (!parseInt(value, number) || number < 0) {
                return usageError("--records takes a whole number of 0 or more");
            }
            opt.records = number;
        } else if (arg == "--seed") {
            if (!parseInt(value, number)) {
                return usageError("--seed takes a whole number");
            }
            opt.seed = static_cast<std::uint64_t>(number);
        } else if (arg == "--dupes") {
            char* end = nullptr;
            opt.dupesPct = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(opt.dupesPct >= 0 && opt.dupesPct <= 100)) {
                return usageError("--dupes takes a percentage from 0 to 100");
            }
        } else if (arg == "--layout") {
            if (value == "record") {
                opt.layout = Layout::Record;
            } else if (value == "field") {
                opt.layout = Layout::Field;
            } else if (value == "wrapped") {
                opt.layout = Layout::Wrapped;
            } else {
                return usageError("--layout takes record, field or wrapped");
            }
        } else if (arg == "--eol") {
            if (value == "crlf") {
                opt.eol = "\r\n";
            } else if (value == "lf") {
                opt.eol = "\n";
            } else if (value == "cr") {
                opt.eol = "\r";
            } else {
                return usageError("--eol takes crlf, lf or cr");
            }
        } else if (arg == "--tag-case") {
            if (value == "upper") {
                opt.tagCase = TagCase::Upper;
            } else if (value == "lower") {
                opt.tagCase = TagCase::Lower;
            } else if (value == "mixed") {
                opt.tagCase = TagCase::Mixed;
            } else {
                return usageError("--tag-case takes upper, lower or mixed");
            }
        } else if (arg == "--case") {
            if (value == "normal") {
                opt.kind = Case::Normal;
            } else if (value == "one-call") {
                opt.kind = Case::OneCall;
            } else if (value == "one-call-bad-band") {
                opt.kind = Case::OneCallBadBand;
            } else if (value == "all-repeat") {
                opt.kind = Case::AllRepeat;
            } else if (value == "own-mode") {
                opt.kind = Case::OwnMode;
            } else {
                return usageError(
                    "--case takes normal, one-call, one-call-bad-band, all-repeat or own-mode");
            }
        } else if (arg == "--repeats") {
            if (!parseInt(value, number) || number < 2) {
                return usageError("--repeats takes a whole number of 2 or more");
            }
            opt.repeats = number;
        } else if (arg == "--calls") {
            if (!parseInt(value, number) || number < 1) {
                return usageError("--calls takes a whole number of 1 or more");
            }
            opt.calls = number;
        } else if (arg == "--zipf") {
            char* end = nullptr;
            opt.zipf = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(opt.zipf >= 0 && opt.zipf <= 10)) {
                return usageError("--zipf takes a number from 0 to 10");
            }
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (opt.output.empty()) {
        return usageError("no OUTPUT given");
    }

    Generator generator(opt);
    generator.plan();
    std::FILE* file = std::fopen(opt.output.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "kmv_gen_log: cannot create %s: %s\n", opt.output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const bool written = generator.write(file);
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "kmv_gen_log: cannot write %s\n", opt.output.c_str());
        return 1;
    }
    std::fprintf(stderr, "kmv_gen_log: %lld records, %lld injected duplicates\n",
                 static_cast<long long>(opt.records), static_cast<long long>(generator.dupes()));
    return 0;
}
