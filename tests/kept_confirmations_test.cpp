// Keeping the confirmations, checked on the engine's own files with the
// tests' own ADIF reader: the run with the option against the same run
// without it. Kept QSOs read by their corrected lengths and differ only in
// the confirmation fields; no other QSO changes by a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_files.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/adif_reader.h"
#include "support/log_generator.h"
#include "support/test_util.h"

namespace fs = std::filesystem;
using kmv::testing::AdifField;
using kmv::testing::AdifFile;
using kmv::testing::AdifRecord;
using kmv::testing::readAdif;

namespace {

TEST(AdifReader, ReadsRecordsByTheirLengthsOnly) {
    struct Case {
        std::string records;  // after the header
        std::vector<std::size_t> fields;
        std::vector<bool> read;  // per record: read by its lengths
    };
    const Case cases[] = {
        {"<A:2>xy <B:0><c:1:S>z\r\n<EOR>", {3}, {true}},
        {"<A:3>x<y<eor>", {1}, {true}},
        // Lengths one short or one long, a tag not written in full.
        {"<A:1>xy<EOR><B:1>b<EOR>", {1, 1}, {false, true}},
        {"<A:3>xy<B:1>b<EOR><C:1>c<EOR>", {1, 1}, {false, true}},
        {"<A:x>y<EOR>", {0}, {false}},
        {"<A>y<EOR>", {0}, {false}},
        {"<A:1:S<B:1>b<EOR>", {0}, {false}},
        // A value holding <EOR> ends the record there, as the run cuts it.
        {"<A:9>a<EOR>bcd<EOR>", {0, 0}, {false, true}},
        {"<A:99>y<EOR>", {0}, {false}},
        // Text after <EOR> lies between records; an unfinished one is none.
        {"<A:1>a<EOR> trailing <B:1>b<EOR> <C:1>c", {1, 1}, {true, true}},
    };
    for (const Case& c : cases) {
        const AdifFile file = readAdif("header <eoh>\r\n" + c.records);
        ASSERT_EQ(file.error, "") << c.records;
        ASSERT_EQ(file.records.size(), c.fields.size()) << c.records;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(file.records[i].error.empty(), c.read[i]) << c.records << " #" << i;
            EXPECT_EQ(file.records[i].fields.size(), c.fields[i]) << c.records << " #" << i;
        }
    }
    const AdifFile file = readAdif("<EOH><A:2:S>xy<EOR>");
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].fields[0], (AdifField{"A", "S", "xy"}));
    EXPECT_EQ(readAdif("<A:1>a<EOR>").error, "no <EOH>");
}

bool confirmationField(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (const char* known : {"QSL_RCVD", "QSLRDATE", "QSL_SENT", "QSLSDATE", "LOTW_QSL_RCVD",
                              "LOTW_QSLRDATE", "LOTW_QSL_SENT", "LOTW_QSLSDATE", "EQSL_QSL_RCVD",
                              "EQSL_QSLRDATE", "EQSL_QSL_SENT", "EQSL_QSLSDATE"}) {
        if (upper == known) {
            return true;
        }
    }
    return false;
}

std::vector<AdifField> withoutConfirmations(const AdifRecord& record) {
    std::vector<AdifField> rest;
    for (const AdifField& field : record.fields) {
        if (!confirmationField(field.name)) {
            rest.push_back(field);
        }
    }
    return rest;
}

// A new-log record as the pair file shows it: each line end as "@@".
std::string asRead(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "@@";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

struct EngineRun {
    kmv::Outcome outcome = kmv::Outcome::Failed;
    std::map<std::string, std::string> files;  // by suffix
};

EngineRun runEngine(const fs::path& folder, const std::string& log, kmv::MatchRule rule,
                    const kmv::RunTuning& tuning) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "log.adi").string();
    kmv::test::writeFile(path, log);
    struct RuleHost : kmv::QuietHost {
        using QuietHost::QuietHost;
        kmv::MatchRule matchRule() override { return rule; }
        kmv::MatchRule rule;
    } host(kmv::WindowSettings{"60", rule.satellite});
    host.rule = rule;
    EngineRun run;
    run.outcome = kmv::Run(host, tuning).start(path).outcome;
    for (const std::string_view suffix :
         {kmv::suffix::kNewLog, kmv::suffix::kPairs, kmv::suffix::kTimeSynced}) {
        const fs::path file = folder / ("log" + std::string(suffix));
        run.files[std::string(suffix)] = fs::exists(file) ? kmv::test::readFile(file.string()) : "";
    }
    return run;
}

struct Tally {
    std::size_t changed = 0;   // kept QSOs that took a confirmation
    std::size_t compared = 0;  // of them, read by their lengths field by field
};

// The run keeping the confirmations against the same run without: the first
// broken promise, or empty.
std::string brokenPromise(const EngineRun& kept, const EngineRun& plain, Tally& tally) {
    if (kept.outcome != plain.outcome) {
        return "the outcome differs";
    }
    if (plain.outcome != kmv::Outcome::Completed) {
        return {};
    }
    for (const std::string_view suffix : {kmv::suffix::kPairs, kmv::suffix::kTimeSynced}) {
        if (kept.files.at(std::string(suffix)) != plain.files.at(std::string(suffix))) {
            return "the file " + std::string(suffix) + " differs";
        }
    }
    const std::string& keptLog = kept.files.at(std::string(kmv::suffix::kNewLog));
    const std::string& plainLog = plain.files.at(std::string(kmv::suffix::kNewLog));
    const AdifFile keptRecords = readAdif(keptLog);
    const AdifFile plainRecords = readAdif(plainLog);
    if (keptRecords.records.size() != plainRecords.records.size()) {
        return "the new logs hold " + std::to_string(keptRecords.records.size()) + " and " +
               std::to_string(plainRecords.records.size()) + " records";
    }
    // The kept QSOs as read: the pair file's QSO1 lines.
    std::vector<std::string> keptQsos;
    std::istringstream pairs(plain.files.at(std::string(kmv::suffix::kPairs)));
    for (std::string line; std::getline(pairs, line);) {
        if (line.rfind("QSO1 ", 0) == 0) {
            keptQsos.push_back(line.substr(5));
        }
    }
    std::string keptGaps;
    std::string plainGaps;
    std::size_t keptFrom = 0;
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < plainRecords.records.size(); ++i) {
        const AdifRecord& a = keptRecords.records[i];
        const AdifRecord& b = plainRecords.records[i];
        keptGaps += keptLog.substr(keptFrom, a.begin - keptFrom) + "|";
        plainGaps += plainLog.substr(plainFrom, b.begin - plainFrom) + "|";
        keptFrom = a.end;
        plainFrom = b.end;
        const std::string_view was = std::string_view(plainLog).substr(b.begin, b.end - b.begin);
        const std::string_view is = std::string_view(keptLog).substr(a.begin, a.end - a.begin);
        if (was == is) {
            continue;
        }
        const std::string where = "record " + std::to_string(i + 1) + " of the new log, " +
                                  std::string(was) + " became " + std::string(is) + ": ";
        ++tally.changed;
        // The run finds a confirmation's tag, and a record's "<EOR>", by its
        // text, one inside another field's value too: a record with "<" in a
        // value, or one that never read by its lengths, may be several of
        // the run's records here, and is held to nothing but the text
        // between records.
        const bool tagInValue =
            std::any_of(b.fields.begin(), b.fields.end(),
                        [](const AdifField& f) { return f.value.find('<') != std::string::npos; });
        if (!b.error.empty() || tagInValue) {
            continue;
        }
        bool isKept = false;
        for (const std::string& qso : keptQsos) {
            isKept = isKept || qso.find(asRead(was)) != std::string::npos;
        }
        if (!isKept) {
            return where + "it is no kept QSO";
        }
        if (is.find(kmv::kDupeMarkField) != std::string_view::npos) {
            return where + "a duplicate changed";
        }
        if (!a.error.empty()) {
            return where + "it no longer reads by its lengths: " + a.error;
        }
        if (withoutConfirmations(a) != withoutConfirmations(b)) {
            return where + "a field other than a confirmation changed";
        }
        ++tally.compared;
    }
    keptGaps += keptLog.substr(keptFrom);
    plainGaps += plainLog.substr(plainFrom);
    if (keptGaps != plainGaps) {
        return "the text between the new logs' records differs";
    }
    return {};
}

// On generated logs that hold every status, marked or not, inline and
// threaded; and on the sample logs as they are and with statuses added.
TEST(KeptConfirmations, KeptQsosReadByTheirLengthsAndNothingElseChanges) {
    const kmv::test::TempDir dir;
    struct Log {
        std::string name;
        std::string bytes;
    };
    std::vector<Log> logs;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        logs.push_back(
            {"seed " + std::to_string(seed),
             kmv::testing::withConfirmationFields(kmv::testing::generateLog(seed).bytes, seed)});
    }
    const fs::path samples = KMV_SAMPLES_DIR;
    if (fs::is_directory(samples)) {
        // In name order: each log gets the same statuses on every system.
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(samples)) {
            paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        std::uint64_t seed = 0;
        for (const fs::path& path : paths) {
            if (path.extension() == ".adi") {
                const std::string bytes = kmv::test::readFile(path.string());
                const std::string name = path.filename().string();
                logs.push_back({name, bytes});
                logs.push_back({name + " with statuses added",
                                kmv::testing::withConfirmationFields(bytes, ++seed)});
            }
        }
    }
    Tally tally;
    int broken = 0;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        kmv::MatchRule rule;
        rule.mark = n % 2 == 0;
        rule.satellite = n % 3 != 0;  // with "No limit" too: many duplicates
        kmv::RunTuning tuning;
        tuning.inlineOnly = n % 4 < 2;
        tuning.pairingBatchBytes = tuning.inlineOnly ? 1 : tuning.pairingBatchBytes;
        const EngineRun plain = runEngine(dir.path() / "plain", logs[n].bytes, rule, tuning);
        rule.keepConfirmations = true;
        const EngineRun kept = runEngine(dir.path() / "kept", logs[n].bytes, rule, tuning);
        const std::string problem = brokenPromise(kept, plain, tally);
        if (!problem.empty() && ++broken <= 10) {
            ADD_FAILURE() << logs[n].name << (rule.mark ? ", marked" : "")
                          << (tuning.inlineOnly ? ", inline" : ", threaded") << ": " << problem;
        }
    }
    EXPECT_EQ(broken, 0);
    std::cout << "[ kept     ] " << tally.changed << " kept QSOs changed, " << tally.compared
              << " of them read field by field" << std::endl;
    // Kept QSOs took confirmations, most of them readable field by field.
    EXPECT_GT(tally.compared, tally.changed / 2) << tally.changed << " changed";
}

}  // namespace
