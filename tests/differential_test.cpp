// The engine against the slow literal reference: same outcome, same message,
// same duplicate count and the same files on disk, for thousands of random
// logs and for every real sample log.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "output/output_files.h"
#include "reference/reference.h"
#include "search/preview.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/log_generator.h"
#include "support/test_util.h"

namespace fs = std::filesystem;
using kmv::test::kHeader;
using kmv::test::readFile;
using kmv::test::writeFile;

namespace {

// Never asks to stop; keeps only what the run showed last.
class ShowingHost : public kmv::QuietHost {
  public:
    using QuietHost::QuietHost;
    void message(kmv::MessageKind, std::string_view text) override { shown = text; }
    kmv::MatchRule matchRule() override { return rule; }

    std::string shown;
    kmv::MatchRule rule;
};

std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
}

// The run's folder in a message stands as "<DIR>/".
std::string normalised(std::string message, const fs::path& folder) {
    const std::string prefix = (folder / "").string();
    for (std::size_t at = message.find(prefix); at != std::string::npos;
         at = message.find(prefix, at)) {
        message.replace(at, prefix.size(), "<DIR>/");
    }
    return message;
}

std::string outcomeName(kmv::Outcome outcome) {
    switch (outcome) {
        case kmv::Outcome::NoSource:
            return "NoSource";
        case kmv::Outcome::MissingHeader:
            return "MissingHeader";
        case kmv::Outcome::Stopped:
            return "Stopped";
        case kmv::Outcome::Completed:
            return "Completed";
        case kmv::Outcome::Failed:
            return "Failed";
    }
    return "?";
}

std::string outcomeName(kmv::reference::Outcome outcome) {
    switch (outcome) {
        case kmv::reference::Outcome::MissingHeader:
            return "MissingHeader";
        case kmv::reference::Outcome::Completed:
            return "Completed";
        case kmv::reference::Outcome::Failed:
            return "Failed";
    }
    return "?";
}

struct Settings {
    std::string seconds;
    bool noLimit = false;
    bool mark = false;
    kmv::MatchRule rule{};  // the fields compared (its mark: `mark`)
};

// 3125 and 6250 units are whole seconds (3123 s, 6246 s): there the answer
// hangs on the rounding of the QSO times, which the generator's gaps probe.
const Settings kSettings[] = {{"0", false},    {"1", false},    {"59", false},    {"60", false},
                              {"61", false},   {"3600", false}, {"90000", false}, {"60", true},
                              {"3125", false}, {"6250", false}};

struct Comparison {
    std::string outcome;   // the engine's
    std::string mismatch;  // empty when both sides agree
    std::int32_t duplicates = 0;
};

// What the reference did with one log at one setting: the slowest part of a
// comparison, so a log that the engine runs in several tunings is given to
// the reference once.
struct ReferenceRun {
    kmv::reference::Result result;
    std::map<std::string, std::string> files;
};

// Runs both sides on copies of `log` named `fileName` in two fresh folders
// under `root`, and describes the first difference. With `known`, the
// reference's run of this log and setting is taken from it when it holds
// one, and kept in it otherwise.
Comparison compareOn(const fs::path& root, const std::string& log, const std::string& fileName,
                     const Settings& settings, const kmv::RunTuning& tuning = {},
                     std::optional<ReferenceRun>* known = nullptr) {
    const fs::path engineDir = root / "engine";
    const fs::path referenceDir = root / "reference";
    fs::remove_all(root);
    fs::create_directories(engineDir);
    writeFile((engineDir / fileName).string(), log);

    ShowingHost host(kmv::WindowSettings{settings.seconds, settings.noLimit});
    host.rule = settings.rule;
    host.rule.mark = settings.mark;
    kmv::Run run(host, tuning);
    const kmv::RunResult engine = run.start((engineDir / fileName).string());
    std::optional<ReferenceRun> fresh;
    std::optional<ReferenceRun>& referenceRun = known ? *known : fresh;
    if (!referenceRun) {
        fs::create_directories(referenceDir);
        writeFile((referenceDir / fileName).string(), log);
        referenceRun = ReferenceRun{
            kmv::reference::runReference((referenceDir / fileName).string(), settings.seconds,
                                         settings.noLimit, settings.mark, settings.rule),
            filesIn(referenceDir)};
    }
    const kmv::reference::Result& reference = referenceRun->result;

    Comparison result;
    result.outcome = outcomeName(engine.outcome);
    result.duplicates = engine.duplicates;
    std::ostringstream diff;
    const std::string engineMessage = normalised(engine.message, engineDir);
    const std::string referenceMessage = normalised(reference.message, referenceDir);
    if (outcomeName(engine.outcome) != outcomeName(reference.outcome)) {
        diff << "outcome: engine " << outcomeName(engine.outcome) << ", reference "
             << outcomeName(reference.outcome) << "\n";
    }
    if (engineMessage != referenceMessage) {
        diff << "message:\n  engine:    " << engineMessage << "\n  reference: " << referenceMessage
             << "\n";
    }
    if (host.shown != engine.message) {
        diff << "the engine showed \"" << host.shown << "\" but returned \"" << engine.message
             << "\"\n";
    }
    if (engine.duplicates != reference.duplicates) {
        diff << "duplicates: engine " << engine.duplicates << ", reference " << reference.duplicates
             << "\n";
    }
    // Every file in the folder: the outputs of a completed run, and whatever
    // a failed run leaves on disk (work files included).
    const auto engineFiles = filesIn(engineDir);
    const auto& referenceFiles = referenceRun->files;
    for (const auto& [name, bytes] : referenceFiles) {
        const auto it = engineFiles.find(name);
        if (it == engineFiles.end()) {
            diff << "file " << name << ": only the reference wrote it\n";
        } else if (it->second != bytes) {
            const auto& other = it->second;
            std::size_t at = 0;
            while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) {
                ++at;
            }
            diff << "file " << name << ": differs from byte " << at << " (engine " << other.size()
                 << " bytes, reference " << bytes.size() << ")\n";
        }
    }
    for (const auto& [name, bytes] : engineFiles) {
        if (referenceFiles.count(name) == 0) {
            diff << "file " << name << ": only the engine wrote it\n";
        }
    }
    result.mismatch = diff.str();
    return result;
}

// Thousands of runs create and remove many small files: a memory file system
// makes that several times faster than a disk, unless TMPDIR says otherwise.
fs::path scratchRoot() {
    fs::path base = fs::temp_directory_path();
#ifndef _WIN32
    if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK) == 0) {
        base = "/dev/shm";
    }
#endif
    return base / ("kmv-differential-" + std::to_string(::getpid()));
}

// Where a failing log is kept so that it can be run again by hand.
fs::path keepFailing(const std::string& name, const std::string& bytes) {
    const fs::path folder = fs::temp_directory_path() / "kmv-differential-failures";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    writeFile(path.string(), bytes);
    return path;
}

// The random logs' seeds: KMV_DIFFERENTIAL_SEEDS is a count N (seeds 1 to N)
// or a range FIRST-LAST, so that slower builds can take seeds the main build
// does not. Text that is neither gives no seeds, which fails the test.
struct SeedRange {
    std::uint64_t first = 1;
    std::uint64_t last = 3000;
    std::uint64_t count() const { return last >= first ? last - first + 1 : 0; }
};

SeedRange seedRange() {
    const char* text = std::getenv("KMV_DIFFERENTIAL_SEEDS");
    if (text == nullptr) {
        return {};
    }
    const auto number = [](std::string_view digits, std::uint64_t& value) {
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        return error == std::errc() && stop == end;
    };
    const std::string_view given(text);
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (const auto dash = given.find('-'); dash == std::string_view::npos) {
        if (number(given, last)) {
            return {1, last};
        }
    } else if (number(given.substr(0, dash), first) && number(given.substr(dash + 1), last) &&
               first >= 1) {
        return {first, last};
    }
    return {1, 0};
}

// The defaults, or batches small enough that a log of a few calls reaches
// every helper path: the census counting several batches behind, chunks of
// fields read ahead by the helper or taken back by the pairing, pairing
// batches of one call each, of a few calls, and of all calls. Either way on
// helper threads or on the calling thread only. The seed's own dice, so that
// every pick meets every window setting.
kmv::RunTuning tuningFor(std::uint64_t seed) {
    std::mt19937_64 dice(seed * 0x9E3779B97F4A7C15u);
    kmv::RunTuning tuning;
    if (dice() % 4 != 0) {
        tuning.censusBatchCalls = 1 + dice() % 7;
        tuning.fieldChunkRecords = 1 + dice() % 3;
        const std::size_t batchBytes[] = {1, 400, tuning.pairingBatchBytes};
        tuning.pairingBatchBytes = batchBytes[dice() % 3];
    }
    tuning.inlineOnly = dice() % 3 == 0;
    return tuning;
}

std::string describe(const kmv::RunTuning& tuning) {
    return (tuning.inlineOnly ? "inline only" : "threaded") + std::string(", census batches of ") +
           std::to_string(tuning.censusBatchCalls) + " calls, field chunks of " +
           std::to_string(tuning.fieldChunkRecords) + " records, pairing batches of " +
           std::to_string(tuning.pairingBatchBytes) + " bytes";
}

TEST(Differential, RandomLogsGiveTheSameRunAsTheReference) {
    // Each engine run takes a few megabyte-sized buffers; keeping them on the
    // heap instead of fresh zeroed pages every time makes thousands of small
    // runs several times faster. Results do not depend on it.
#ifndef _WIN32
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    const fs::path root = scratchRoot();
    std::map<std::string, int> outcomes;
    int mismatches = 0;
    std::int64_t duplicates = 0;
    const SeedRange range = seedRange();
    const std::uint64_t seeds = range.count();
    ASSERT_GT(seeds, 0u) << "KMV_DIFFERENTIAL_SEEDS is neither a count nor FIRST-LAST";
    std::cout << "[ seeds    ] " << range.first << " to " << range.last << std::endl;
    for (std::uint64_t seed = range.first; seed <= range.last; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        const Settings& settings = kSettings[seed % std::size(kSettings)];
        std::string fileName = "log.adi";
        if (seed % 23 == 0) {
            fileName = "contest";
        } else if (seed % 29 == 0) {
            fileName = "my.log.ADI";
        } else if (seed % 31 == 0) {
            fileName = ".adi";
        } else if (seed % 97 == 0) {
            fileName = seed % 2 == 0 ? "temp.zvk" : "temp1.zvk";
        }
        const kmv::RunTuning tuning = tuningFor(seed);
        const Comparison c = compareOn(root / "run", log.bytes, fileName, settings, tuning);
        ++outcomes[c.outcome];
        duplicates += c.duplicates;
        if (!c.mismatch.empty()) {
            ++mismatches;
            if (mismatches <= 10) {
                const fs::path kept =
                    keepFailing("seed-" + std::to_string(seed) + ".adi", log.bytes);
                ADD_FAILURE() << "seed " << seed << " (" << log.description << "), seconds "
                              << settings.seconds << (settings.noLimit ? " with No limit" : "")
                              << ", " << describe(tuning) << ", log named " << fileName
                              << ", kept at " << kept << ":\n"
                              << c.mismatch;
            }
        }
    }
    fs::remove_all(root);
    EXPECT_EQ(mismatches, 0);
    // The generator must exercise completed runs above all, and the other
    // outcomes too.
    std::ostringstream counts;
    for (const auto& [name, count] : outcomes) {
        counts << name << "=" << count << " ";
    }
    std::cout << "[ outcomes ] " << counts.str() << "duplicates found: " << duplicates << std::endl;
    EXPECT_GT(outcomes["Completed"], static_cast<int>(seeds * 7 / 10)) << counts.str();
    EXPECT_GT(outcomes["Failed"], 0) << counts.str();
    EXPECT_GT(outcomes["MissingHeader"], 0) << counts.str();
}

// Marking: the new log holds every record in log order, each duplicate
// marked, as the reference writes it (so without the marks it is the log's
// records); the pair file and the time-synced file are those of the same run
// unmarked. Each log on helper threads and inline, in pairing batches of the
// default size and of one call each.
TEST(Differential, MarkedRandomLogsGiveTheSameRunAsTheReference) {
#ifndef _WIN32
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    const fs::path root = scratchRoot();
    std::vector<kmv::RunTuning> tunings(4);
    tunings[1].inlineOnly = true;
    tunings[2].pairingBatchBytes = 1;
    tunings[3].pairingBatchBytes = 1;
    tunings[3].inlineOnly = true;
    std::map<std::string, int> outcomes;
    std::int64_t marks = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        Settings settings = kSettings[seed % std::size(kSettings)];
        const std::string context = "seed " + std::to_string(seed) + " (" + log.description +
                                    "), seconds " + settings.seconds +
                                    (settings.noLimit ? " with No limit" : "");
        // The unmarked run's files, to hold the marked runs' against.
        const fs::path plain = root / "plain";
        fs::remove_all(plain);
        fs::create_directories(plain);
        writeFile((plain / "log.adi").string(), log.bytes);
        ShowingHost host(kmv::WindowSettings{settings.seconds, settings.noLimit});
        kmv::Run(host).start((plain / "log.adi").string());
        const auto plainFiles = filesIn(plain);

        settings.mark = true;
        std::optional<ReferenceRun> reference;
        for (const kmv::RunTuning& tuning : tunings) {
            const Comparison c =
                compareOn(root / "run", log.bytes, "log.adi", settings, tuning, &reference);
            ++outcomes[c.outcome];
            EXPECT_EQ(c.mismatch, "") << context << ", " << describe(tuning);
            if (c.outcome != "Completed") {
                continue;
            }
            const auto files = filesIn(root / "run" / "engine");
            for (const char* name : {"log_dupe.adi", "log_dupe_with_change_time.adi"}) {
                EXPECT_EQ(files.at(name), plainFiles.at(name))
                    << name << ", " << context << ", " << describe(tuning);
            }
            const std::size_t marked =
                kmv::test::count(files.at("log_new.adi"), kmv::kDupeMarkField);
            EXPECT_EQ(marked, static_cast<std::size_t>(c.duplicates)) << context;
            marks += static_cast<std::int64_t>(marked);
        }
    }
    fs::remove_all(root);
    // Marks must have been written, and failures met too.
    EXPECT_GT(marks, 0);
    EXPECT_GT(outcomes["Completed"], 0);
    EXPECT_GT(outcomes["Failed"], 0);
}

// Each match rule, on generated logs that hold the fields it reads, inline
// and threaded, in one batch and in many: the engine as the reference.
TEST(Differential, MatchRulesGiveTheSameRunAsTheReference) {
    const fs::path root = scratchRoot();
    std::vector<kmv::MatchRule> rules(5);
    rules[0].mode = kmv::MatchRule::ModeLevel::Submode;
    rules[1].mode = kmv::MatchRule::ModeLevel::Family;
    rules[2].station = true;
    rules[3].satellite = true;
    rules[4].mode = kmv::MatchRule::ModeLevel::Submode;
    rules[4].station = rules[4].satellite = true;
    std::vector<kmv::RunTuning> tunings(2);
    tunings[1].inlineOnly = true;
    tunings[1].pairingBatchBytes = 1;
    std::map<std::string, int> outcomes;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        const std::string bytes = kmv::testing::withMatchFields(log.bytes, seed);
        Settings settings = kSettings[seed / rules.size() % std::size(kSettings)];
        settings.rule = rules[seed % rules.size()];
        const std::string context = "seed " + std::to_string(seed) + " (" + log.description +
                                    "), seconds " + settings.seconds +
                                    (settings.noLimit ? " with No limit" : "") + ", rule " +
                                    kmv::ruleText(settings.rule);
        std::optional<ReferenceRun> reference;
        for (const kmv::RunTuning& tuning : tunings) {
            const Comparison c =
                compareOn(root / "run", bytes, "log.adi", settings, tuning, &reference);
            ++outcomes[c.outcome];
            EXPECT_EQ(c.mismatch, "") << context << ", " << describe(tuning);
        }
    }
    fs::remove_all(root);
    EXPECT_GT(outcomes["Completed"], 0);
    EXPECT_GT(outcomes["Failed"], 0);
}

// Keeping the confirmations, on generated logs that hold every status in
// every form, with marking and the other rules mixed in, inline and threaded,
// in one batch and in many: the engine as the reference.
TEST(Differential, KeptConfirmationsGiveTheSameRunAsTheReference) {
    const fs::path root = scratchRoot();
    std::vector<kmv::RunTuning> tunings(2);
    tunings[1].inlineOnly = true;
    tunings[1].pairingBatchBytes = 1;
    std::map<std::string, int> outcomes;
    std::size_t replaced = 0;
    std::size_t added = 0;
    int mismatches = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        const std::string bytes = kmv::testing::withConfirmationFields(
            seed % 4 == 0 ? kmv::testing::withMatchFields(log.bytes, seed) : log.bytes, seed);
        Settings settings = kSettings[seed % std::size(kSettings)];
        settings.rule.keepConfirmations = true;
        settings.mark = seed % 3 == 0;
        if (seed % 4 == 0) {
            settings.rule.mode = kmv::MatchRule::ModeLevel::Family;
            settings.rule.station = seed % 8 == 0;
        }
        const std::string context =
            "seed " + std::to_string(seed) + " (" + log.description + "), seconds " +
            settings.seconds + (settings.noLimit ? " with No limit" : "") +
            (settings.mark ? ", marked" : "") + ", rule " + kmv::ruleText(settings.rule);
        std::optional<ReferenceRun> reference;
        for (const kmv::RunTuning& tuning : tunings) {
            const Comparison c =
                compareOn(root / "run", bytes, "log.adi", settings, tuning, &reference);
            ++outcomes[c.outcome];
            if (!c.mismatch.empty() && ++mismatches <= 10) {
                const fs::path kept =
                    keepFailing("confirmations-seed-" + std::to_string(seed) + ".adi", bytes);
                ADD_FAILURE() << context << ", " << describe(tuning) << ", kept at " << kept
                              << ":\n"
                              << c.mismatch;
            }
        }
        for (const auto& change : reference->result.changes) {
            ++(change.before.empty() ? added : replaced);
        }
        // The preview lists, for the report, the changes the search makes.
        if (reference->result.outcome == kmv::reference::Outcome::Completed) {
            const std::string path = (root / "preview.adi").string();
            writeFile(path, bytes);
            kmv::QuietHost host;
            const kmv::PreviewResult preview = kmv::preview(
                host, path,
                kmv::PreviewRequest::of(
                    kmv::previewWindowOf(kmv::WindowSettings{settings.seconds, settings.noLimit}),
                    settings.rule));
            std::vector<std::string> listed;
            for (const kmv::PreviewConfirmation& c : preview.confirmations) {
                listed.push_back(std::to_string(c.kept) + " " + c.field + " " + c.before + ">" +
                                 c.after + " from " + std::to_string(c.from));
            }
            std::vector<std::string> expected;
            for (const auto& c : reference->result.changes) {
                expected.push_back(std::to_string(c.qso) + " " + c.field + " " + c.before + ">" +
                                   c.after + " from " + std::to_string(c.from));
            }
            EXPECT_EQ(listed, expected) << context;
            EXPECT_EQ(preview.confirmationsTotal, expected.size()) << context;
        }
    }
    fs::remove_all(root);
    EXPECT_EQ(mismatches, 0);
    // Kept QSOs took confirmations, in place and as new fields, and runs
    // failed too.
    EXPECT_GT(replaced, 0u);
    EXPECT_GT(added, 0u);
    EXPECT_GT(outcomes["Completed"], 0);
    EXPECT_GT(outcomes["Failed"], 0);
}

// The same on the sample logs, as they are and with statuses added, with
// "No limit" for the most duplicates.
// Named as the other sample test is, so that the slow ThreadSanitizer stage
// leaves it out as it leaves that one.
TEST(Differential, SampleLogsUnderEachMatchRuleGiveTheSameRunAsTheReference) {
    const fs::path samples = KMV_SAMPLES_DIR;
    if (!fs::is_directory(samples)) {
        GTEST_SKIP() << "no sample logs at " << samples.string();
    }
    kmv::RunTuning smallInline;
    smallInline.pairingBatchBytes = 1;
    smallInline.inlineOnly = true;
    const fs::path root = scratchRoot();
    std::uint64_t seed = 0;
    std::size_t changes = 0;
    for (const auto& entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() != ".adi") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const std::string bytes = readFile(entry.path().string());
        ++seed;
        // The statuses as the programs wrote them, and more added (marked);
        // then the other rules, which read the modes, stations and
        // satellites as those programs wrote them.
        for (int variant = 0; variant < 4; ++variant) {
            const bool added = variant == 1;
            Settings settings{"60", true, added};
            settings.rule.keepConfirmations = variant < 2;
            if (variant == 2) {
                settings.rule.mode = kmv::MatchRule::ModeLevel::Submode;
                settings.rule.station = settings.rule.satellite = true;
            } else if (variant == 3) {
                settings.seconds = "300";
                settings.noLimit = false;
                settings.rule.mode = kmv::MatchRule::ModeLevel::Family;
                settings.mark = true;
            }
            const std::string log =
                added ? kmv::testing::withConfirmationFields(bytes, seed) : bytes;
            // Threaded for two rules, inline with small batches for the
            // other two: each way once per log, at half the cost.
            const kmv::RunTuning tuning = variant % 2 == 0 ? kmv::RunTuning{} : smallInline;
            std::optional<ReferenceRun> reference;
            EXPECT_EQ(compareOn(root / "run", log, name, settings, tuning, &reference).mismatch, "")
                << name << (added ? " with statuses added" : "") << ", rule "
                << kmv::ruleText(settings.rule) << ", " << describe(tuning);
            changes += reference->result.changes.size();
        }
    }
    fs::remove_all(root);
    EXPECT_GT(changes, 0u);
}

// Two cases the random logs once found, kept as fixed regressions.
//
// A record's MODE is read only for a pair that has passed the time test and
// the band test: a MODE length that does not convert, in a record whose band
// differs, must not end the run.
TEST(Differential, ModeIsReadOnlyWhenTheBandsAgree) {
    const std::string log =
        kHeader +
        "<CALL:1>A<QSO_DATE:8>20240101<TIME_ON:4>1200<BAND:3>20M<MODE:3>SSB<EOR>\r\n"
        "<CALL:1>A<QSO_DATE:8>20240101<TIME_ON:4>1200<BAND:3>40M<MODE:X>SSB<EOR>\r\n";
    const Comparison c = compareOn(scratchRoot() / "mode", log, "log.adi", Settings{"60", false});
    fs::remove_all(scratchRoot());
    EXPECT_EQ(c.outcome, "Completed");
    EXPECT_EQ(c.mismatch, "");
}

// A failure's message quotes the record's text whole, a NUL byte included.
TEST(Differential, NulInAFailingValueIsKeptInTheMessage) {
    const std::string log = kHeader + "<CALL:1>A<QSO_DATE:8>2024" + '\0' +
                            "101<TIME_ON:4>1200<EOR>\r\n"
                            "<CALL:1>A<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n";
    // (Not "nul": Windows keeps that name for a device.)
    const Comparison c =
        compareOn(scratchRoot() / "nul-byte", log, "log.adi", Settings{"60", false});
    fs::remove_all(scratchRoot());
    EXPECT_EQ(c.outcome, "Failed");
    EXPECT_EQ(c.mismatch, "");
}

// Logs of a few calls with a BAND or MODE length that does not convert at
// a chosen place: the first record, any record, a would-be duplicate of an
// earlier record, or a record far from every other in time (never compared
// unless "No limit" is selected); sometimes a second one anywhere.
std::string badFieldLog(std::uint64_t seed) {
    std::mt19937_64 dice(seed);
    auto below = [&](std::uint64_t n) { return static_cast<int>(dice() % n); };
    struct Qso {
        std::string call;
        int seconds;  // after 2024-03-15 00:00
        std::string band, mode;
    };
    const char* calls[] = {"K1ABC", "DL2XY", "JA1AA"};
    const char* bands[] = {"<BAND:3>20M", "<BAND:3>40M"};
    const char* modes[] = {"<MODE:3>SSB", "<MODE:2>CW"};
    const char* badBands[] = {"<BAND:X>20M", "<BAND:>40M"};
    const char* badModes[] = {"<MODE:X>SSB", "<MODE:$>CW"};
    const int spread = below(3) == 0 ? 7200 : 300;
    std::vector<Qso> qsos;
    const int n = 2 + below(40);
    for (int i = 0; i < n; ++i) {
        qsos.push_back({calls[below(1 + below(3))], 12 * 3600 + below(spread), bands[below(2)],
                        modes[below(2)]});
    }
    auto spoil = [&](Qso& q) {
        if (below(2) == 0) {
            q.band = badBands[below(2)];
        } else {
            q.mode = badModes[below(2)];
        }
    };
    switch (seed % 4) {
        case 0:
            spoil(qsos[0]);
            break;
        case 1:
            spoil(qsos[static_cast<std::size_t>(below(n))]);
            break;
        case 2: {
            const int from = below(n);
            Qso again = qsos[static_cast<std::size_t>(from)];
            again.seconds += 10;
            spoil(again);
            qsos.insert(qsos.begin() + from + 1 + below(n - from), again);
            break;
        }
        default: {
            Qso apart = qsos[static_cast<std::size_t>(below(n))];
            apart.seconds += 40 * 86400;
            spoil(apart);
            qsos.insert(qsos.begin() + below(n + 1), apart);
            break;
        }
    }
    if (seed % 5 == 0) {
        spoil(qsos[static_cast<std::size_t>(below(n))]);
    }
    std::string log = kHeader;
    for (const Qso& q : qsos) {
        const int day = 15 + q.seconds / 86400;
        const int s = q.seconds % 86400;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "<QSO_DATE:8>2024%02d%02d<TIME_ON:6>%02d%02d%02d",
                      day > 31 ? 4 + (day - 32) / 30 : 3, day > 31 ? 1 + (day - 32) % 30 : day,
                      s / 3600, s / 60 % 60, s % 60);
        log += "<CALL:" + std::to_string(q.call.size()) + ">" + q.call + stamp + q.band + q.mode +
               "<EOR>\r\n";
    }
    return log;
}

TEST(Differential, BadBandsAndModesFailWhereTheReferenceMeetsThem) {
    const fs::path root = scratchRoot();
    std::map<std::string, int> outcomes;
    int mismatches = 0;
    for (std::uint64_t seed = 1; seed <= 1200; ++seed) {
        const std::string log = badFieldLog(seed);
        const Settings& settings = kSettings[seed / 4 % std::size(kSettings)];
        const kmv::RunTuning tuning = tuningFor(seed);
        const Comparison c = compareOn(root / "run", log, "log.adi", settings, tuning);
        ++outcomes[c.outcome];
        if (!c.mismatch.empty() && ++mismatches <= 10) {
            ADD_FAILURE() << "seed " << seed << ", seconds " << settings.seconds
                          << (settings.noLimit ? " with No limit" : "") << ", " << describe(tuning)
                          << ", log:\n"
                          << log << c.mismatch;
        }
    }
    fs::remove_all(root);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(outcomes["Completed"], 200);
    EXPECT_GT(outcomes["Failed"], 200);
}

TEST(Differential, SampleLogsGiveTheSameRunAsTheReference) {
    const fs::path samples = KMV_SAMPLES_DIR;
    if (!fs::is_directory(samples)) {
        GTEST_SKIP() << "no sample logs at " << samples.string()
                     << " (a plain clone has none): the random logs alone were compared";
    }
    // How each known sample ends, and its duplicates with 60 s and with No
    // limit. The test file that writes type indicators completes.
    struct Ending {
        std::string outcome;
        std::int32_t within60 = 0;
        std::int32_t noLimit = 0;
    };
    const std::map<std::string, Ending> endings = {
        {"adif-testqsos-316-lf-6191.adi", {"Completed", 0, 0}},
        {"cloudlog-utf8-lf-224.adi", {"Completed", 0, 24}},
        {"cloudlog-v01-lf-3546.adi", {"Completed", 20, 674}},
        {"cqrlog-lf-13.adi", {"Completed", 0, 0}},
        {"hrd-crlf-14608.adi", {"Completed", 2, 117}},
        {"jtdx-lf-2272.adi", {"Completed", 25, 140}},
        {"lotw-crlf-85.adi", {"Completed", 0, 3}},
        {"lotw-lf-1993.adi", {"Completed", 0, 287}},
        {"n1mm-lf-19.adi", {"Completed", 0, 0}},
        {"n3fjp-lf-438.adi", {"Completed", 1, 42}},
        {"satlog-noheader-lf-708.adi", {"MissingHeader", 0, 0}},
        {"wsjtx-crlf-185.adi", {"Completed", 0, 9}},
        {"wsjtx-lf-528.adi", {"Completed", 2, 30}},
    };
    // As the programs run, and again with small batches, on helper threads
    // or on the calling thread only.
    kmv::RunTuning small;
    small.censusBatchCalls = 3;
    small.fieldChunkRecords = 2;
    small.pairingBatchBytes = 4096;
    kmv::RunTuning smallInline = small;
    smallInline.inlineOnly = true;
    const fs::path root = scratchRoot();
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() != ".adi") {
            continue;
        }
        ++logs;
        const std::string name = entry.path().filename().string();
        const std::string bytes = readFile(entry.path().string());
        for (const Settings& settings :
             {Settings{"60", false}, Settings{"60", true}, Settings{"60", true, true}}) {
            std::optional<ReferenceRun> reference;
            const Comparison c = compareOn(root / "run", bytes, name, settings, {}, &reference);
            const std::string how =
                std::string(settings.noLimit ? " with No limit" : " with 60 s") +
                (settings.mark ? ", marked" : "");
            EXPECT_EQ(c.mismatch, "") << name << how;
            const kmv::RunTuning& tuning = (logs + settings.noLimit) % 2 == 0 ? small : smallInline;
            EXPECT_EQ(compareOn(root / "run", bytes, name, settings, tuning, &reference).mismatch,
                      "")
                << name << how << ", " << describe(tuning);
            if (const auto known = endings.find(name); known != endings.end()) {
                const Ending& e = known->second;
                EXPECT_EQ(c.outcome, e.outcome) << name << how;
                EXPECT_EQ(c.duplicates, settings.noLimit ? e.noLimit : e.within60) << name << how;
            }
        }
    }
    fs::remove_all(root);
    EXPECT_GT(logs, 0);
}

}  // namespace
