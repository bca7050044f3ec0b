// Small helpers shared by the engine tests: temporary folders, whole-file
// reads and writes, and a host that records what a run did to it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/run.h"
#include "support/adif_fixtures.h"

// Built with a sanitizer: its shadow memory swamps memory figures, and it
// needs far more address space than a tight limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KMV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KMV_TEST_SANITIZED 1
#endif
#endif

namespace kmv::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the files in the folder, sorted.
    std::vector<std::string> list() const;

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);
// How many times `what` stands in `text`, none overlapping.
std::size_t count(std::string_view text, std::string_view what);
void writeFile(const std::string& path, const std::string& bytes);

// The system's reason for a file that is not there, as a failure message
// ends with it.
std::string missingFileReason();

// Joins lines with CR LF after each.
std::string crlf(const std::vector<std::string>& lines);

// The plain rule for the new log: each "@@" of a record's own text reads
// as CR LF there.
std::string atSignsAsCrLf(const std::string& text);

// A log of these lines (records, mostly), each ended by CR LF, after kHeader.
std::string adifLog(const std::vector<std::string>& lines);

// The QSO_DATE and TIME_ON values ("YYYYMMDD", "HHMMSS") of the moment
// `seconds` after 2024-01-01 00:00, which must lie within 2024.
struct Stamp {
    std::string date;
    std::string time;
};
Stamp stampIn2024(long seconds);

// A host that records the run and answers like a user would.
class RecordingHost : public Host {
  public:
    void progressMaximum(std::int64_t maximum) override { maximum_ = maximum; }
    void progressPosition(std::int64_t position) override { position_ = position; }
    void progressStep() override {
        if (position_ < maximum_) {
            ++position_;
        }
    }
    void progressVisible(bool visible) override { visible_ = visible; }
    void status(std::string_view text) override {
        status_ = text;
        statuses.emplace_back(text);
    }
    void breakEnabled(bool enabled) override { breakEnabled_ = enabled; }
    void pendingEvents() override {
        ++events;
        if (onEvents) {
            onEvents(*this);
        }
    }
    bool breakRequested() override { return breakRequest; }
    void clearBreakRequest() override { breakRequest = false; }
    bool confirmStop() override {
        ++confirmations;
        return answerStop;
    }
    void pause(std::chrono::milliseconds) override { ++pauses; }
    void message(MessageKind kind, std::string_view text) override {
        messages.emplace_back(kind, std::string(text));
    }
    WindowSettings windowSettings() override { return settings; }
    MatchRule matchRule() override { return rule; }

    // What the run left on the host.
    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
    bool visible_ = false;
    bool breakEnabled_ = false;
    std::string status_ = "Version 1.02";

    std::vector<std::string> statuses;
    std::vector<std::pair<MessageKind, std::string>> messages;
    int events = 0;
    int confirmations = 0;
    int pauses = 0;

    // What the user does.
    bool breakRequest = false;
    bool answerStop = true;
    WindowSettings settings;
    MatchRule rule;
    std::function<void(RecordingHost&)> onEvents;
};

}  // namespace kmv::test
