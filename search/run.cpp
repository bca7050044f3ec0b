#include "search/run.h"

#include <charconv>
#include <new>
#include <optional>
#include <utility>

#include "adif/line_reader.h"
#include "output/output_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "search/assembly.h"
#include "search/census.h"
#include "search/pairing.h"
#include "search/pairing_batch.h"
#include "search/run_frame.h"
#include "search/run_outputs.h"
#include "search/split.h"

namespace kmv {
namespace {

// Thrown at a poll point when the user confirms the stop.
struct StopConfirmed {};

struct Paths {
    explicit Paths(const std::string& source)
        : source(source),
          recordFile(recordFilePath(source)),
          repeatFile(repeatFilePath(source)),
          newLog(outputName(source, suffix::kNewLog)),
          pairs(outputName(source, suffix::kPairs)),
          timeSynced(outputName(source, suffix::kTimeSynced)) {}

    std::string source, recordFile, repeatFile, newLog, pairs, timeSynced;
};

// One run: the set-up, the phases in their order, and the run's ends. The
// frame holds every file the run opens; the phases work through them.
class RunState : public RunFrame {
  public:
    RunState(Host& host, const RunTuning& tuning, CallCensus& census, bool& uniqueCleared,
             const std::string& source)
        : RunFrame(host, tuning),
          census_(census),
          uniqueCleared_(uniqueCleared),
          paths_(source),
          outputs_(paths_.newLog, paths_.pairs, paths_.timeSynced) {}

    RunResult run();

    void stopCheck() override {
        if (!host_.breakRequested()) {
            return;
        }
        // A user who looks at the files before answering sees everything
        // written so far.
        flushAll();
        if (host_.confirmStop()) {
            throw StopConfirmed{};
        }
        host_.clearBreakRequest();
        host_.breakEnabled(true);
    }

  private:
    void refuseOwnFiles() const;
    void holdFolder();
    void setUp();
    RunResult missingHeader(RunResult result);
    void beginSplit();
    void pairing(const RepeatIndex& repeats, PairingBatches& batches);
    std::string_view pairingStatus(std::size_t call, std::size_t total);
    void flushAll();
    void closeAll();
    void closeAllQuietly() noexcept;
    void letGo() noexcept;

    CallCensus& census_;
    bool& uniqueCleared_;
    Paths paths_;
    FolderLock folderLock_;

    LineReader source_;
    OutFile recordFile_;
    SizedLineReader recordReader_;
    OutFile newLog_;
    OutFile repeatFile_;
    RunOutputs outputs_;

    Pairer pairer_;
    std::int32_t duplicates_ = 0;
    std::string status_;
};

RunResult RunState::run() {
    RunResult result;
    result.newLogPath = paths_.newLog;
    result.pairPath = paths_.pairs;
    result.timeSyncedPath = paths_.timeSynced;
    try {
        try {
            refuseOwnFiles();
            holdFolder();
            setUp();
            const std::optional<HeaderEnd> header = scanHeader(*this, source_);
            if (!header) {
                return missingHeader(std::move(result));
            }
            recordFile_.create(paths_.recordFile);
            host_.status(text::kAssembling);
            AssembledRecords records =
                assembleRecords(*this, *header, source_, recordFile_, census_);
            beginSplit();
            // The first pairing batch's memory is made ready on a helper
            // thread while the split routes the records.
            PairingBatches batches(census_, tuning_);
            Split split(std::move(records), census_);
            batches.prepare(split.shares());
            const RepeatIndex repeats =
                split.route(*this, recordReader_, paths_.recordFile, newLog_, repeatFile_);
            pairing(repeats, batches);
            closeAll();
            outputs_.check();
        } catch (const StopConfirmed&) {
            closeAll();
            host_.progressVisible(false);
            host_.status("");
            host_.breakEnabled(false);
            result.outcome = Outcome::Stopped;
            return result;
        } catch (const std::bad_alloc&) {
            throw Failure("Unable to insert a line: out of memory");
        }
    } catch (const Failure& failure) {
        result.message = failure.message();
        try {
            closeAll();
        } catch (const Failure& late) {
            // A buffered write that failed on the way out happened before the
            // failure that ended the run.
            result.message = late.message();
        }
        closeAllQuietly();
        letGo();
        host_.message(MessageKind::Failure, result.message);
        result.outcome = Outcome::Failed;
        return result;
    }
    host_.progressVisible(false);
    host_.status("");
    host_.breakEnabled(false);
    if (fileExists(paths_.repeatFile)) {
        removeFile(paths_.repeatFile);
    }
    removeFile(paths_.recordFile);
    letGo();
    result.outcome = Outcome::Completed;
    result.duplicates = duplicates_;
    result.message = summaryText(duplicates_, paths_.pairs, paths_.newLog);
    host_.message(MessageKind::Information, result.message);
    return result;
}

void RunState::refuseOwnFiles() const {
    for (const std::string* own : {&paths_.recordFile, &paths_.repeatFile, &paths_.newLog,
                                   &paths_.pairs, &paths_.timeSynced}) {
        if (*own == paths_.source || sameFile(*own, paths_.source)) {
            throw Failure("The log \"" + paths_.source + "\" would be overwritten by the file \"" +
                          *own + "\" that the search writes. Rename the log or move it to " +
                          "another folder, then start again.");
        }
    }
}

void RunState::holdFolder() {
    // Runs in one folder would share its work files: a second one ends here,
    // before it touches any file.
    const std::string folder(folderOf(paths_.source));
    if (!folderLock_.acquire(folder)) {
        throw Failure(folder.empty()
                          ? "A search is already running in the current folder"
                          : "A search is already running in the folder \"" + folder + "\"");
    }
}

void RunState::setUp() {
    // A huge log (one line of a gigabyte, say) must not shut the host out:
    // between blocks of the count, the header scan and the record assembly
    // the host handles its events and a stop request is seen. A request left
    // from an earlier run is no request for this one.
    host_.clearBreakRequest();
    auto betweenBlocks = [this] {
        host_.pendingEvents();
        stopCheck();
    };
    const std::int64_t lines = countLines(paths_.source, betweenBlocks);
    host_.progressMaximum(lines);
    host_.clearBreakRequest();
    host_.breakEnabled(true);
    source_.open(paths_.source);
    source_.betweenBlocks(betweenBlocks);
    host_.progressVisible(true);
    host_.progressPosition(0);
}

RunResult RunState::missingHeader(RunResult result) {
    letGo();
    host_.message(MessageKind::Error, text::kMissingHeader);
    source_.close();
    host_.progressVisible(false);
    host_.breakEnabled(false);
    result.outcome = Outcome::MissingHeader;
    result.message = text::kMissingHeader;
    return result;
}

void RunState::beginSplit() {
    host_.status(text::kSplitting);
    host_.pendingEvents();
    host_.progressPosition(0);
    host_.progressMaximum(static_cast<std::int64_t>(census_.uniqueCount()));
    host_.progressVisible(true);
    if (fileExists(paths_.repeatFile)) {
        removeFile(paths_.repeatFile);
    }
    if (fileExists(paths_.pairs)) {
        removeFile(paths_.pairs);
    }
    host_.pause(std::chrono::milliseconds(500));
    repeatFile_.create(paths_.repeatFile);
    outputs_.create(newLog_);
    if (!recordReader_.openWritten(paths_.recordFile, recordFile_.id())) {
        throwWorkFileChanged(paths_.recordFile);
    }
}

void RunState::pairing(const RepeatIndex& repeats, PairingBatches& batches) {
    uniqueCleared_ = true;
    host_.status(text::kPairing);
    const std::size_t total = census_.repeatedCount();
    host_.progressMaximum(static_cast<std::int64_t>(total));
    duplicates_ = 0;
    for (std::size_t first = 0; first < total;) {
        const std::size_t last = batchEnd(repeats.shares, first, tuning_.pairingBatchBytes);
        batches.gather(repeats, first, last, paths_.repeatFile, repeatFile_.id());
        for (std::size_t i = first; i < last; ++i) {
            host_.progressPosition(static_cast<std::int64_t>(i));
            host_.status(pairingStatus(i + 1, total));
            host_.pendingEvents();
            stopCheck();
            const WindowSettings settings = host_.windowSettings();
            const GatheredCall call = batches.call(i);
            if (call.records.empty()) {
                continue;
            }
            OutputSink sink(*this, outputs_, duplicates_, batches, call);
            pairer_.pair(call.records, call.fields, *call.bad, WindowTest::of(settings), sink);
        }
        first = last;
    }
}

std::string_view RunState::pairingStatus(std::size_t call, std::size_t total) {
    // Built in place: a log of many repeated calls shows one per call.
    char digits[2][24];
    const auto one = std::to_chars(digits[0], digits[0] + 24, call);
    const auto all = std::to_chars(digits[1], digits[1] + 24, total);
    status_.assign(text::kPairing);
    status_.append(" [").append(digits[0], one.ptr).append("/");
    status_.append(digits[1], all.ptr).append("]");
    return status_;
}

void RunState::flushAll() {
    for (OutFile* file : {&recordFile_, &newLog_, &repeatFile_, &outputs_.newLog.raw(),
                          &outputs_.pairs.raw(), &outputs_.timeSynced.raw()}) {
        if (file->isOpen()) {
            file->flush();
        }
    }
}

void RunState::closeAll() {
    // Every file is closed even when one of them fails; the first failure
    // is the one reported.
    std::optional<Failure> first;
    auto close = [&](auto& file) {
        try {
            file.close();
        } catch (const Failure& e) {
            if (!first) {
                first = e;
            }
        }
    };
    source_.close();
    recordReader_.close();
    close(recordFile_);
    close(newLog_);
    close(repeatFile_);
    close(outputs_.newLog.raw());
    close(outputs_.pairs.raw());
    close(outputs_.timeSynced.raw());
    if (first) {
        throw *first;
    }
}

void RunState::closeAllQuietly() noexcept {
    try {
        closeAll();
    } catch (...) {
    }
}

void RunState::letGo() noexcept {
    // Before the run's last message, which the window shows until the user
    // answers: the folder is free again, and the space of removed work files
    // is given back.
    for (OutFile* file : {&recordFile_, &repeatFile_, &newLog_, &outputs_.newLog.raw(),
                          &outputs_.pairs.raw(), &outputs_.timeSynced.raw()}) {
        file->release();
    }
    folderLock_.release();
}

}  // namespace

Run::Run(Host& host, RunTuning tuning) : host_(host), tuning_(tuning) {}

Run::~Run() = default;

RunResult Run::start(const std::string& sourcePath) {
    if (!sourceSet(sourcePath)) {
        host_.message(MessageKind::Error, text::kNoSource);
        RunResult result;
        result.outcome = Outcome::NoSource;
        result.message = text::kNoSource;
        return result;
    }
    census_ = std::make_unique<CallCensus>();
    uniqueListCleared_ = false;
    RunState state(host_, tuning_, *census_, uniqueListCleared_, sourcePath);
    return state.run();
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
                        std::string_view newLogPath) {
    std::string out = std::to_string(duplicates);
    out += " duplicates were found.\nDUPE QSOs are saved in ";
    out += pairPath;
    out += " file.\nValid QSOs are saved in ";
    out += newLogPath;
    out += " file.";
    return out;
}

}  // namespace kmv
