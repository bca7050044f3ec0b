// kmv_gen_log: writes a realistic ADIF contact log for benchmarks and tests.
//
// The output depends only on the options and the seed: the random numbers come
// from our own generator and distributions (the standard library's
// distributions differ between implementations), so a log can be rebuilt
// anywhere from its command line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "gen_log_options.h"
#include "gen_log_plan.h"
#include "gen_log_random.h"
#include "gen_log_write.h"

using namespace genlog;

namespace {

// Printed by --help on standard output and by usageError on standard error. A string_view carries
// its length, so both print by size and not up to a terminating zero. The defaults named here
// repeat those in Options and chooseCalls; change them together.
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
    "                   reads it (a run with a window completes);\n"
    "                   one-call-bad-bands: one-call with no BAND length a number\n"
    "                   (a run fails at the first comparison within the window);\n"
    "                   all-repeat: every\n"
    "                   call occurs --repeats times; own-mode: as all-repeat, but\n"
    "                   each QSO has a mode of its own (a QSO logged again keeps\n"
    "                   it), so that the log holds as many modes as QSOs;\n"
    "                   bare-calls: each record only a CALL of its own, seven\n"
    "                   letters long (no QSO logged again)\n"
    "  --fields F       full (default); minimal: only CALL, QSO_DATE, TIME_ON,\n"
    "                   BAND and MODE; or confirmed: full with the QSL, LoTW and\n"
    "                   eQSL statuses (sent and received) and their dates\n"
    "  --repeats R      occurrences of each call for --case all-repeat and own-mode\n"
    "                   (default 4)\n"
    "  --calls P        size of the call pool for --case normal (default 2 x records,\n"
    "                   at least 1000)\n"
    "  --zipf S         exponent of the call popularity (default 1.0)\n"
    "  --help           show this help and exit\n";

// Prints the reason and then the whole usage text, and returns 2 so that main can leave with its
// result. Exit code 1 is kept for a file that cannot be created or written.
int usageError(const std::string& why) {
    std::fprintf(stderr, "kmv_gen_log: %s\n%.*s", why.c_str(), static_cast<int>(kUsage.size()),
                 kUsage.data());
    return 2;
}

// Reads the whole text as a decimal number. The value is set on success only: 12x leaves end at
// the x and fails, and so does a number too large for strtoll. Leading spaces and a sign pass, so
// callers check the range they need.
bool parseInt(const std::string& text, std::int64_t& value) {
    // Without this test an empty text would pass as 0: strtoll reads nothing and leaves end on the
    // terminating zero, just as after a full number.
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it otherwise, so an older error would look
    // like a bad number.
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

// Reads the options, plans the log in memory, then opens the file and writes it. Returns 0 on
// success, 1 when the file fails and 2 for a bad command line; the output file is not touched
// until the whole command line has passed.
int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return 0;
        }
        // An argument without a leading dash is the output path, wherever it stands among the
        // options. A path that does start with a dash has to be given as ./-name.
        if (arg.empty() || arg[0] != '-') {
            if (!opt.output.empty()) {
                return usageError("give exactly one OUTPUT");
            }
            opt.output = arg;
            continue;
        }
        // From here on each argument is an option with a value. The test comes before the name is
        // looked at, so an unknown option in last place is reported as needing a value.
        if (i + 1 >= argc) {
            return usageError(arg + " needs a value");
        }
        // Takes the value and moves i past it, so a value may start with a dash: --seed -5 works.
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
            // A negative seed wraps modulo 2^64, so -1 becomes 18446744073709551615, and the log's
            // header shows it in that form.
            opt.seed = static_cast<std::uint64_t>(number);
        } else if (arg == "--dupes") {
            char* end = nullptr;
            opt.dupesPct = std::strtod(value.c_str(), &end);
            // strtod also reads nan, for which both comparisons are false; asking for the valid
            // range and negating the answer rejects it.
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
            } else if (value == "one-call-bad-bands") {
                opt.kind = Case::OneCallBadBands;
            } else if (value == "all-repeat") {
                opt.kind = Case::AllRepeat;
            } else if (value == "own-mode") {
                opt.kind = Case::OwnMode;
            } else if (value == "bare-calls") {
                opt.kind = Case::BareCalls;
            } else {
                return usageError(
                    "--case takes normal, one-call, one-call-bad-band, one-call-bad-bands, "
                    "all-repeat, own-mode or bare-calls");
            }
        } else if (arg == "--fields") {
            if (value == "full") {
                opt.minimal = false;
            } else if (value == "minimal") {
                opt.minimal = true;
            } else if (value == "confirmed") {
                opt.confirmed = true;
            } else {
                return usageError("--fields takes full, minimal or confirmed");
            }
        } else if (arg == "--repeats") {
            // chooseCalls divides by this number, so 0 must not get through; with 1 no call would
            // repeat.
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
            // An exponent of 0 gives all calls of the pool the same weight.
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

    // Both plan and writeLog draw from this one generator, so an extra draw in the plan shifts
    // what the writer draws later.
    Rng rng(opt.seed);
    const Plan planned = plan(opt, rng);
    // Binary mode keeps the chosen line ends as they are; in text mode Windows would write each \n
    // as \r\n.
    std::FILE* file = std::fopen(opt.output.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "kmv_gen_log: cannot create %s: %s\n", opt.output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const bool written = writeLog(file, opt, planned.qsos, rng);
    // fclose writes out what stdio still holds, so a full disk may show only here. It stands first
    // in the condition so that the file is closed even when writeLog has failed.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "kmv_gen_log: cannot write %s\n", opt.output.c_str());
        return 1;
    }
    std::fprintf(stderr, "kmv_gen_log: %lld records, %lld injected duplicates\n",
                 static_cast<long long>(opt.records), static_cast<long long>(planned.dupes));
    return 0;
}
