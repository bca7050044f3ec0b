// The new log read back by an ADIF reader of its own, field by field: every
// record in it is a record of the source, whatever the source's line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/run.h"
#include "support/test_util.h"

namespace kmv {
namespace {

struct Field {
    std::string name;  // upper case
    std::string value;
    bool operator==(const Field&) const = default;
};
using Record = std::vector<Field>;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Reads ADIF as an importing program would: after <EOH>, a tag
// <NAME:LENGTH> or <NAME:LENGTH:TYPE> takes the next LENGTH bytes, line
// ends included, as its value; <EOR> closes a record; anything else between
// tags is skipped.
std::vector<Record> readAdif(std::string_view text) {
    std::vector<Record> records;
    std::size_t at = upper(text).find("<EOH>");
    if (at == std::string_view::npos) {
        return records;
    }
    at += 5;
    Record record;
    for (;;) {
        const std::size_t open = text.find('<', at);
        const std::size_t close = text.find('>', open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            break;
        }
        const std::string_view tag = text.substr(open + 1, close - open - 1);
        const std::size_t colon = tag.find(':');
        at = close + 1;
        if (colon == std::string_view::npos) {
            if (upper(tag) == "EOR") {
                records.push_back(record);
                record.clear();
            }
            continue;
        }
        std::size_t length = 0;
        for (std::size_t i = colon + 1; i < tag.size() && tag[i] >= '0' && tag[i] <= '9'; ++i) {
            length = length * 10 + static_cast<std::size_t>(tag[i] - '0');
        }
        record.push_back({upper(tag.substr(0, colon)), std::string(text.substr(at, length))});
        at += length;
    }
    return records;
}

std::string field(const std::string& name, const std::string& value) {
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

// Multi-line values, "|" standing for a line end of the log: "@" on either
// side of a line end, the log's own "@@", line ends in a row, at a value's
// start and end.
const std::vector<std::string> kValues = {"12 Oak Street|Cape Town 8001",
                                          "a@|@b",
                                          "x@@|y",
                                          "|begins with a break",
                                          "ends with one|",
                                          "two||in a row",
                                          "@@@|@@@",
                                          "@|@|@",
                                          "an @@ of its own",
                                          "<b>|</b>",
                                          "@@|@",
                                          "@"};

// A log of many records in a few layouts, its line ends taken in turn from
// `ends`: records of calls seen once, records of repeated calls (some of them
// duplicates) and records without a call, many beginning on the line where
// the one before them ends, with a multi-line value open at that line's end.
struct Log {
    std::string bytes;
    std::int32_t duplicates = 0;
};

Log makeLog(const std::vector<std::string>& ends) {
    std::size_t turn = 0;
    auto end = [&] { return ends[turn++ % ends.size()]; };
    auto multiLine = [&](const std::string& name, const std::string& value) {
        std::string text;
        for (const char c : value) {
            text += c == '|' ? end() : std::string(1, c);
        }
        return field(name, text);
    };
    Log log;
    log.bytes = "Line ends as they come" + end() + "<EOH>" + end();
    int minute = 0;
    for (std::size_t v = 0; v < kValues.size(); ++v) {
        const std::string& value = kValues[v];
        const std::string date = field("QSO_DATE", "20240315");
        auto time = [&](int seconds) {
            const int m = minute + seconds / 60;
            const std::string hhmmss = std::to_string(1000 + m / 60).substr(2) +
                                       std::to_string(100 + m % 60).substr(1) +
                                       std::to_string(100 + seconds % 60).substr(1);
            return field("TIME_ON", hhmmss);
        };
        minute += 10;
        const std::string repeated = "R" + std::to_string(v % 3);
        // The value first, so that it opens on the line where the record
        // before ends.
        const std::vector<std::vector<std::string>> records = {
            {multiLine("ADDRESS", value), field("CALL", "U" + std::to_string(v)), date, time(0),
             field("BAND", "20M"), field("MODE", "CW")},
            {multiLine("NOTES", value), field("CALL", repeated), date, time(0),
             field("BAND", "40M"), field("MODE", "SSB")},
            {field("CALL", repeated), date, time(20), field("BAND", "40M"), field("MODE", "SSB"),
             multiLine("COMMENT", value)},
            {multiLine("NOTES", value), date},
        };
        ++log.duplicates;
        for (std::size_t r = 0; r < records.size(); ++r) {
            // Now and then one field a line.
            const bool spread = (v + r) % 3 == 2;
            for (std::size_t f = 0; f < records[r].size(); ++f) {
                log.bytes += records[r][f] + (spread ? end() : "");
            }
            log.bytes += "<EOR>";
            if ((v + r) % 2 == 0) {
                log.bytes += end();
            }
        }
    }
    log.bytes += end();
    return log;
}

TEST(NewLogFields, EveryRecordOfTheNewLogIsARecordOfTheSource) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> styles = {
        {"CR LF", {"\r\n"}},
        {"LF", {"\n"}},
        {"CR", {"\r"}},
        {"mixed", {"\r\n", "\n", "\r", "\n", "\r\n", "\r"}},
    };
    for (const auto& [name, ends] : styles) {
        SCOPED_TRACE(name);
        const Log log = makeLog(ends);
        test::TempDir dir;
        test::writeFile(dir.file("log.adi"), log.bytes);
        test::RecordingHost host;
        kmv::Run run(host);
        const RunResult result = run.start(dir.file("log.adi"));
        ASSERT_EQ(result.outcome, Outcome::Completed) << result.message;
        EXPECT_EQ(result.duplicates, log.duplicates);

        std::vector<Record> source = readAdif(log.bytes);
        ASSERT_EQ(source.size(), kValues.size() * 4);
        for (Record& record : source) {
            for (Field& f : record) {
                f.value = test::atSignsAsCrLf(f.value);
            }
        }
        const std::vector<Record> written = readAdif(test::readFile(dir.file("log_new.adi")));
        EXPECT_EQ(written.size(), source.size() - static_cast<std::size_t>(log.duplicates));
        for (std::size_t r = 0; r < written.size(); ++r) {
            const auto match = std::find(source.begin(), source.end(), written[r]);
            if (match == source.end()) {
                std::string fields;
                for (const Field& f : written[r]) {
                    fields += " " + f.name + "=[" + f.value + "]";
                }
                ADD_FAILURE() << "record " << r
                              << " of the new log is not in the source:" << fields;
                continue;
            }
            source.erase(match);
        }
    }
}

}  // namespace
}  // namespace kmv
