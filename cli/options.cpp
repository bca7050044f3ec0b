/*
 * Turns the argument vector into an Options, or into the exit status the program should end with.
 * readOptions walks the arguments once: flags set a field directly, options with a value go
 * through optionValue, and whatever does not look like an option is gathered as a log name. Checks
 * that depend on more than one argument wait until the walk is over. Fields are filled as their
 * arguments are met, so after a usage error the Options may be partly filled and should not be
 * used.
 */
#include "cli/options.h"

#include <iostream>
#include <string_view>

#include "adif/conversions.h"
#include "cli/console_host.h"
#include "output/output_files.h"

namespace kmv::cli {
namespace {

// The project's version, set once in the top CMakeLists.txt.
constexpr std::string_view kVersion = KMV_VERSION;

// The range --seconds takes, as the window's field has it.
const std::string kSecondsRange =
    std::to_string(kWindowSecondsMinimum) + " to " + std::to_string(kWindowSecondsMaximum);

// Hands back 2, the status the help text lists for usage errors, so that readOptions can report
// and leave in one return statement. The text goes to the error stream, which keeps standard
// output free for results.
int usageError(std::string_view why) {
    std::cerr << "kermovanthile-cli: " << why << '\n' << usage();
    return 2;
}

// The value of the option `name` when argv[i] is that option, given as
// "NAME VALUE" (i then moves on to the value) or "NAME=VALUE"; an option
// with no value left after it gives an empty one.
std::optional<std::string> optionValue(const std::vector<std::string>& argv, int& i,
                                       std::string_view name) {
    const std::string& arg = argv[static_cast<std::size_t>(i)];
    if (arg == name) {
        // The option is the last argument. An empty string, not nullopt, tells the caller that the
        // option was recognised but lacks its value; nullopt would end in "unknown option".
        if (static_cast<std::size_t>(i) + 1 >= argv.size()) {
            return std::string();
        }
        // Moving i here makes the caller's loop skip the value. The next argument is taken
        // whatever it looks like: "--report --json" names a file "--json" and does not turn JSON
        // on.
        return argv[static_cast<std::size_t>(++i)];
    }
    // The length test comes first so that arg[name.size()] is a real character. Requiring '='
    // there keeps a longer word such as "--modest" from passing as "--mode".
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        // For "--seconds=60" the name has 9 characters, so the value starts at 10 and is "60".
        // "--seconds=" gives an empty string, the same as a value left out.
        return arg.substr(name.size() + 1);
    }
    // i is unchanged here, so readOptions can try one option name after another on the same
    // argument.
    return std::nullopt;
}

}  // namespace

// The range and the mark field's name come from constants, but the default of 60, the level names
// and the exit statuses are typed into the text and must be changed by hand along with the code
// they describe.
std::string usage() {
    return "Usage: kermovanthile-cli [--seconds N] [--no-limit] [--mode LEVEL] [--also LIST]\n"
           "                         [--mark] [--keep-confirmations] [--report FILE]\n"
           "                         [--quiet] LOG\n"
           "       kermovanthile-cli --preview [--json] [--report FILE] [--seconds N]\n"
           "                         [--no-limit] [--mode LEVEL] [--also LIST]\n"
           "                         [--keep-confirmations] [--quiet] LOG\n"
           "Finds the QSOs logged more than once in the ADIF log LOG and writes beside it\n"
           "LOG_new.adi (the log without its duplicates), LOG_dupe.adi (each duplicate under\n"
           "the QSO it repeats) and LOG_dupe_with_change_time.adi (the duplicates with the\n"
           "start time of the QSO they repeat).\n"
           "\n"
           "  --seconds N   maximum time between two QSOs, " +
           kSecondsRange +
           " (default 60)\n"
           "  --no-limit    any time between two QSOs\n"
           "  --mode LEVEL  how the modes of two QSOs must agree: exact (MODE as\n"
           "                written, the default), submode (MODE and SUBMODE, old and\n"
           "                misplaced spellings such as USB or PSK31 read as the ADIF\n"
           "                mode and submode they stand for) or family (CW, PHONE,\n"
           "                IMAGE or DATA)\n"
           "  --also LIST   also compare station (STATION_CALLSIGN, or OPERATOR when\n"
           "                it is absent) and/or satellite (SAT_NAME), comma-separated\n"
           "  --mark        keep every QSO in LOG_new.adi, in log order, and mark each\n"
           "                duplicate with the field " +
           std::string(kDupeMarkField) +
           " just before\n"
           "                its <EOR>\n"
           "  --keep-confirmations\n"
           "                a kept QSO takes from its duplicates each QSL, LoTW and eQSL\n"
           "                status (sent and received) better than its own (Y, then R,\n"
           "                Q, N), with that status's date; the report lists each change\n"
           "  --quiet       no progress bar\n"
           "  --preview     write nothing (but the --report): read LOG once and print, for\n"
           "                a table of windows (10 s to 25 h and no limit, with the chosen\n"
           "                one), how many duplicates a search would find, or the failure\n"
           "                it would end with, then a histogram of the time between\n"
           "                repeated QSOs\n"
           "  --json        with --preview: print the table and histogram as one JSON\n"
           "                object\n"
           "  --report FILE also write at FILE an HTML page of the preview at the chosen\n"
           "                setting: the table and its chart, the time gaps, the duplicates;\n"
           "                with --preview the only file written, without it written once\n"
           "                the search has completed, naming the files it wrote\n"
           "  --help        show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Exit status: 0 done, 1 failed, 2 usage error, 3 no ADIF header, also with\n"
           "--preview; stopped by Ctrl-C, SIGTERM or SIGHUP: 130, 143 or 129 (128 + the\n"
           "signal's number).\n";
}

// An option given twice keeps its last value where it carries one, since each occurrence
// overwrites the field.
std::optional<int> readOptions(const std::vector<std::string>& argv, Options& options) {
    const int argc = static_cast<int>(argv.size());
    std::vector<std::string> logs;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as log names, not options; the empty one is
        // turned down after the loop.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            logs.push_back(arg);
        } else if (arg == "--") {
            // From here on a leading dash no longer matters, so "-- -old.adi" reads the log
            // "-old.adi".
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Ends the reading at once: arguments after this one are not checked, while a bad one
            // before it has already been reported. The result of printOut becomes the exit status.
            return printOut(usage(), "the help");
        } else if (arg == "--version") {
            return printOut("kermovanthile-cli " + std::string(kVersion) + '\n', "the version");
        } else if (arg == "--no-limit") {
            options.settings.noLimit = true;
        } else if (arg == "--mark") {
            options.rule.mark = true;
        } else if (arg == "--keep-confirmations") {
            options.rule.keepConfirmations = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--preview") {
            options.preview = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (const auto value = optionValue(argv, i, "--report")) {
            if (value->empty()) {
                return usageError("--report needs a file name");
            }
            options.report = *value;
        } else if (const auto value = optionValue(argv, i, "--mode")) {
            if (!parseModeLevel(*value, options.rule.mode)) {
                return usageError("--mode takes exact, submode or family, not '" + *value + "'");
            }
        } else if (const auto value = optionValue(argv, i, "--also")) {
            if (!parseAlso(*value, options.rule)) {
                return usageError(
                    "--also takes station, satellite or both, comma-separated, "
                    "not '" +
                    *value + "'");
            }
        } else if (const auto given = optionValue(argv, i, "--seconds")) {
            const std::string& value = *given;
            if (value.empty()) {
                return usageError("--seconds needs a number");
            }
            const auto seconds = tryParseInt(value);
            // The null test must come first, as the comparisons read the parsed number. Both
            // limits are themselves accepted.
            if (!seconds || *seconds < kWindowSecondsMinimum || *seconds > kWindowSecondsMaximum) {
                return usageError("--seconds takes a whole number from " + kSecondsRange +
                                  ", not '" + value + "'");
            }
            // The setting is held as text, as the window's field holds it; writing it back from
            // the number drops the spelling that was typed.
            options.settings.seconds = std::to_string(*seconds);
        } else {
            // Flags are compared whole, so "--quiet=1" ends here, as do joined short options such
            // as "-qh".
            return usageError("unknown option '" + arg + "'");
        }
    }
    // The count is tested first, so logs[0] is read only when it exists. A single empty name gets
    // the "exactly one" message, as two names do.
    if (logs.size() != 1 || logs[0].empty()) {
        return usageError(logs.empty() ? "no LOG given" : "give exactly one LOG");
    }
    options.log = logs[0];
    // Tested after the loop because --preview may follow --json on the command line.
    if (options.json && !options.preview) {
        return usageError("--json goes with --preview");
    }
    // No status means the program goes on with the options as read.
    return std::nullopt;
}

}  // namespace kmv::cli
