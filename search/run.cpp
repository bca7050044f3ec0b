#include "search/run.h"

#include <new>
#include <optional>
#include <utility>

#include "platform/failure.h"
#include "search/assembly.h"
#include "search/census.h"
#include "search/dupe_marks.h"
#include "search/kept_confirmations.h"
#include "search/pairing_batch.h"
#include "search/preview.h"
#include "search/run_files.h"
#include "search/run_frame.h"
#include "search/split.h"
#include "search/table_pairing.h"

namespace kmv {
namespace {

// Thrown at a poll point when the user confirms the stop.
struct StopConfirmed {};

// The run's ends, each in one place: what the host is shown, in its order,
// and what the run gives back. `files` is null when there is no source.
RunResult runEnd(Host& host, Outcome outcome, std::string message, RunFiles* files,
                 std::int32_t duplicates, const MatchRule& rule = {}) {
    switch (outcome) {
        case Outcome::NoSource:
            message = text::kNoSource;
            host.message(MessageKind::Error, message);
            break;
        case Outcome::MissingHeader:
            files->letGo();
            message = text::kMissingHeader;
            host.message(MessageKind::Error, message);
            files->source.close();
            host.progressVisible(false);
            host.breakEnabled(false);
            break;
        case Outcome::Stopped:
            host.progressVisible(false);
            host.status("");
            host.breakEnabled(false);
            break;
        case Outcome::Failed:
            try {
                files->close();
            } catch (const Failure& late) {
                // A buffered write that failed on the way out happened before
                // the failure that ended the run.
                message = late.message();
            }
            files->closeQuietly();
            files->letGo();
            host.message(MessageKind::Failure, message);
            break;
        case Outcome::Completed:
            host.progressVisible(false);
            host.status("");
            host.breakEnabled(false);
            files->removeWorkFiles();
            files->letGo();
            message = summaryText(duplicates, files->paths.pairs, files->paths.newLog, rule);
            host.message(MessageKind::Information, message);
            break;
    }
    RunResult result;
    result.outcome = outcome;
    result.message = std::move(message);
    if (files != nullptr) {
        result.duplicates = outcome == Outcome::Completed ? duplicates : 0;
        result.newLogPath = files->paths.newLog;
        result.pairPath = files->paths.pairs;
        result.timeSyncedPath = files->paths.timeSynced;
    }
    return result;
}

// One run: the set-up, the phases in their order, and the run's ends. The
// phases work through the files that the frame holds.
class RunState : public RunFrame {
  public:
    RunState(Host& host, const RunTuning& tuning, CallCensus& census, bool& uniqueCleared,
             const std::string& source, const RunPreview* alongside)
        : RunFrame(host, tuning),
          census_(census),
          uniqueCleared_(uniqueCleared),
          alongside_(alongside),
          files_(source, tuning.ioBlockBytes) {}

    RunResult run();

    void stopCheck() override {
        if (!host_.breakRequested()) {
            return;
        }
        // A user who looks at the files before answering sees everything
        // written so far.
        files_.flush();
        if (host_.confirmStop()) {
            throw StopConfirmed{};
        }
        host_.clearBreakRequest();
        host_.breakEnabled(true);
    }

  private:
    void setUp();
    void beginSplit();
    RunResult end(Outcome outcome, std::string message = {}) {
        return runEnd(host_, outcome, std::move(message), &files_, duplicates_, rule_);
    }

    CallCensus& census_;
    bool& uniqueCleared_;
    const RunPreview* alongside_;
    RunFiles files_;
    MatchRule rule_;
    std::int32_t duplicates_ = 0;
};

RunResult RunState::run() {
    try {
        try {
            rule_ = host_.matchRule();
            files_.refuseOwnFiles();
            files_.holdFolder();
            setUp();
            const std::optional<HeaderEnd> header = scanHeader(*this, files_.source);
            if (!header) {
                return end(Outcome::MissingHeader);
            }
            files_.recordFile.create(files_.folder(), files_.paths.recordFile);
            host_.status(text::kAssembling);
            AssembledRecords records =
                assembleRecords(*this, *header, files_.source, files_.recordFile, census_);
            std::optional<TablePairing> table;
            if (alongside_ != nullptr) {
                countQsos(alongside_->result, records.callIds, census_);
                alongside_->result.logBytes = files_.source.bytesRead();
                // The table compares what the run compares.
                PreviewRequest request = alongside_->request;
                request.rule = rule_;
                table.emplace(*this, census_, request, alongside_->result);
            }
            beginSplit();
            // The first pairing batch's memory is made ready on a helper
            // thread while the split routes the records.
            PairingBatches batches(
                census_, tuning_, [this] { midWork(); }, Comparison::of(rule_));
            Split split(std::move(records), census_);
            batches.prepare(split.shares());
            const RepeatIndex repeats =
                split.route(*this, files_.recordReader, files_.paths.recordFile, files_.newLog,
                            files_.repeatFile, rule_.mark);
            uniqueCleared_ = true;
            std::optional<DupeMarks> marks;
            if (rule_.mark) {
                marks.emplace(repeats);
            }
            std::optional<KeptConfirmations> confirmations;
            if (rule_.keepConfirmations) {
                confirmations.emplace();
            }
            duplicates_ = pairRepeatedCalls(
                *this, repeats, batches, files_.outputs, files_.paths.repeatFile,
                files_.repeatFile.id(), table ? &*table : nullptr,
                NewLogRule{marks ? &*marks : nullptr, confirmations ? &*confirmations : nullptr});
            if (marks) {
                writeMarkedLog(*this, repeats, *marks, files_.recordReader, files_.paths.recordFile,
                               files_.recordFile.id(), files_.outputs.newLog.file());
            }
            // A request that came after the last poll point is still a
            // request: a run asked to stop never reports completion.
            stopCheck();
            files_.close();
            files_.outputs.check();
        } catch (const StopConfirmed&) {
            files_.close();
            return end(Outcome::Stopped);
        } catch (const std::bad_alloc&) {
            throw Failure("Unable to insert a line: out of memory");
        }
    } catch (const Failure& failure) {
        return end(Outcome::Failed, failure.message());
    }
    return end(Outcome::Completed);
}

void RunState::setUp() {
    // A huge log (one line of a gigabyte, say) must not shut the host out:
    // between blocks of the count, the header scan and the record assembly
    // the host handles its events and a stop request is seen. A request left
    // from an earlier run is no request for this one.
    host_.clearBreakRequest();
    auto betweenBlocks = [this] { midWork(); };
    const std::int64_t lines = countLines(files_.paths.source, betweenBlocks, tuning_.ioBlockBytes);
    host_.progressMaximum(lines);
    host_.clearBreakRequest();
    host_.breakEnabled(true);
    files_.source.open(files_.paths.source);
    files_.source.betweenBlocks(betweenBlocks);
    host_.progressVisible(true);
    host_.progressPosition(0);
}

void RunState::beginSplit() {
    host_.status(text::kSplitting);
    host_.pendingEvents();
    host_.progressPosition(0);
    host_.progressMaximum(static_cast<std::int64_t>(census_.uniqueCount()));
    host_.progressVisible(true);
    const RunPaths& paths = files_.paths;
    const RunFolder& folder = files_.folder();
    if (fileExists(folder, paths.repeatFile)) {
        removeFile(folder, paths.repeatFile);
    }
    if (fileExists(folder, paths.pairs)) {
        removeFile(folder, paths.pairs);
    }
    host_.pause(std::chrono::milliseconds(500));
    files_.repeatFile.create(folder, paths.repeatFile);
    files_.outputs.create(folder, files_.newLog);
    if (!files_.recordReader.openWritten(paths.recordFile, files_.recordFile.id())) {
        throwWorkFileChanged(paths.recordFile);
    }
}

}  // namespace

Run::Run(Host& host, RunTuning tuning) : host_(host), tuning_(tuning) {}

Run::~Run() = default;

RunResult Run::start(const std::string& sourcePath, const RunPreview* alongside) {
    RunResult result;
    if (!sourceSet(sourcePath)) {
        result = runEnd(host_, Outcome::NoSource, {}, nullptr, 0);
    } else {
        census_ = std::make_unique<CallCensus>();
        uniqueListCleared_ = false;
        RunState state(host_, tuning_, *census_, uniqueListCleared_, sourcePath, alongside);
        result = state.run();
    }
    if (alongside != nullptr) {
        // Only a completed run's preview is whole.
        if (result.outcome != Outcome::Completed) {
            alongside->result = PreviewResult{};
        }
        alongside->result.outcome = result.outcome;
        alongside->result.message = result.message;
    }
    return result;
}

std::vector<std::string> Run::uniqueCalls() const {
    if (!census_ || uniqueListCleared_) {
        return {};
    }
    return census_->uniqueCalls();
}

std::vector<std::string> Run::repeatedCalls() const {
    return census_ ? census_->repeatedCalls() : std::vector<std::string>{};
}

std::string summaryText(std::int32_t duplicates, std::string_view pairPath,
                        std::string_view newLogPath, const MatchRule& rule) {
    std::string out = std::to_string(duplicates);
    out += " duplicates were found.\nDUPE QSOs are saved in ";
    out += pairPath;
    out += " file.\nValid QSOs are saved in ";
    out += newLogPath;
    out += " file.";
    // Results of a rule the user may have forgotten are never shown without it.
    if (const std::string options = ruleText(rule); !options.empty()) {
        out += "\nOptions: " + options;
    }
    return out;
}

}  // namespace kmv
