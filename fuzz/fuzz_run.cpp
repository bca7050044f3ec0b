// The whole run on a log in a scratch folder. The first byte of the input
// picks the window settings the host answers and whether the user stops the
// run part way; the whole input is the log.
//
// Checked after every run: the log's bytes are unchanged; only the outcome
// leaves the run (no other exception); a completed run leaves no work files,
// its three outputs start with their headers, and every byte of every record
// reaches the new log or, for a duplicate, the pair file (where a line end
// kept in a value stands as "@@", two bytes, whatever it was in the log).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "fuzz/fuzz_util.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "tests/support/adif_fixtures.h"

using kmv::fuzz::check;

namespace {

class FuzzHost final : public kmv::QuietHost {
  public:
    FuzzHost(kmv::WindowSettings settings, int stopAfter)
        : QuietHost(std::move(settings)), stopAfter_(stopAfter) {}

    void pendingEvents() override {
        if (stopAfter_ >= 0 && ++events_ >= stopAfter_) {
            breakRequest_ = true;
        }
    }
    bool breakRequested() override { return breakRequest_; }
    void clearBreakRequest() override { breakRequest_ = false; }
    bool confirmStop() override { return true; }
    void message(kmv::MessageKind, std::string_view) override { ++messages; }

    int messages = 0;

  private:
    int stopAfter_;
    int events_ = 0;
    bool breakRequest_ = false;
};

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    return names;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// The records as the run assembles them: their total size in the new log,
// each with its CR LF, and for each record text, the bytes its entry in the
// new log is shorter than the text (one per LF or CR kept in a value).
struct Records {
    std::uint64_t newLogBytes = 0;
    std::map<std::string, std::vector<std::uint64_t>> shorter;
};

Records assembled(const std::string& log) {
    kmv::LineReader reader(log, kmv::fuzz::kBlockBytes);
    std::string carried;
    kmv::LineEnd carriedEnd = kmv::LineEnd::None;
    do {
        const kmv::Line line = reader.read();
        const std::size_t tag = kmv::findEndOfHeader(line.text);
        if (tag != std::string_view::npos) {
            const std::size_t next = line.text.find('<', tag + 5);
            if (next != std::string_view::npos) {
                carried.assign(line.text.substr(next));
                carriedEnd = line.end;
            }
            break;
        }
    } while (!reader.atEnd());
    kmv::RecordAssembler assembler;
    Records records;
    auto onRecord = [&](std::string_view raw, kmv::KeptLineEndList kept) {
        std::uint64_t shorter = 0;
        kept.forEach(
            [&](const kmv::KeptLineEnd& k) { shorter += k.end == kmv::LineEnd::CrLf ? 0 : 1; });
        records.newLogBytes += raw.size() + 2 - shorter;
        records.shorter[std::string(raw)].push_back(shorter);
    };
    if (!carried.empty()) {
        assembler.addLine(carried, carriedEnd, onRecord);
    }
    while (!reader.atEnd()) {
        const kmv::Line line = reader.read();
        assembler.addLine(line.text, line.end, onRecord);
    }
    return records;
}

using kmv::test::kNewLogHeader;
using kmv::test::kPairHeader;
using kmv::test::kTimeSyncedHeader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& dir = kmv::fuzz::scratchDir();
    for (const auto& name : listDir(dir)) {
        ::unlink((dir + "/" + name).c_str());
    }
    const std::string log = dir + "/log.adi";
    kmv::fuzz::writeBytes(log, bytes);

    static const char* const kSeconds[] = {"60", "0", "1", "90000", "3600", "x", "$7FFFFFFF", " 5"};
    const std::uint8_t pick = size > 0 ? data[0] : 0;
    kmv::WindowSettings settings{kSeconds[pick & 7], (pick & 0x80) != 0};
    const int stopAfter = (pick & 0x40) != 0 ? (pick & 0x38) >> 3 : -1;
    FuzzHost host(settings, stopAfter);
    kmv::RunResult result;
    {
        kmv::Run run(host, kmv::RunTuning{.ioBlockBytes = kmv::fuzz::kBlockBytes});
        result = run.start(log);  // anything but the outcome thrown ends the fuzzer
    }
    check(host.messages == (result.outcome == kmv::Outcome::Stopped ? 0 : 1), "message count");

    std::string after;
    check(kmv::fuzz::readBytes(log, after) && after == bytes, "the log changed");
    if (result.outcome != kmv::Outcome::Completed) {
        check(!result.message.empty() || result.outcome == kmv::Outcome::Stopped,
              "an unsuccessful run without a message");
        return 0;
    }
    const auto names = listDir(dir);
    for (const auto& name : names) {
        check(name != "temp.zvk" && name != "temp1.zvk", "a completed run left a work file");
    }
    std::string newLog, pairs, synced;
    check(kmv::fuzz::readBytes(dir + "/log_new.adi", newLog), "no new log");
    check(kmv::fuzz::readBytes(dir + "/log_dupe.adi", pairs), "no pair file");
    check(kmv::fuzz::readBytes(dir + "/log_dupe_with_change_time.adi", synced), "no synced file");
    check(startsWith(newLog, kNewLogHeader), "new log header");
    check(startsWith(pairs, kPairHeader), "pair file header");
    check(startsWith(synced, kTimeSyncedHeader), "time-synced header");
    const auto dupes = static_cast<std::size_t>(result.duplicates);
    check(countOf(pairs, "\r\n") == 5 + 2 * dupes, "pair file lines");
    check(countOf(synced, "\r\n") == 4 + dupes, "time-synced lines");
    // Sizes add up exactly, but for the line ends of duplicates: a text that
    // stands for several records may have them of different kinds.
    const Records records = assembled(log);
    std::uint64_t dupeBytes = 0;
    std::uint64_t leastShorter = 0;
    std::uint64_t mostShorter = 0;
    for (std::size_t at = pairs.find("\r\nDUPE "); at != std::string::npos;
         at = pairs.find("\r\nDUPE ", at + 2)) {
        const std::size_t end = pairs.find("\r\n", at + 7);
        const std::string dupe = pairs.substr(at + 7, end - (at + 7));
        dupeBytes += dupe.size() + 2;
        const auto it = records.shorter.find(dupe);
        check(it != records.shorter.end(), "a duplicate that is no record");
        leastShorter += *std::min_element(it->second.begin(), it->second.end());
        mostShorter += *std::max_element(it->second.begin(), it->second.end());
    }
    const std::uint64_t written = newLog.size() - kNewLogHeader.size() + dupeBytes;
    check(written >= records.newLogBytes + leastShorter &&
              written <= records.newLogBytes + mostShorter,
          "record bytes lost or gained");
    return 0;
}
