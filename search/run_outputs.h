// The run's three outputs: created with their headers when the split begins,
// then appended to by pairing, each held from its creation to the end of the
// run, so that the check before the summary knows it for sure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "search/pairing.h"
#include "search/pairing_batch.h"

namespace kmv {

class DupeMarks;
class KeptConfirmations;
class RunFrame;

[[noreturn]] void throwOutputReplaced(const std::string& path);

// An output that pairing appends to: opened on its first write and kept open
// (buffered) until the run ends. It is opened only while its name still
// stands for the file that the split created.
class Appender {
  public:
    Appender(const std::string& path, std::size_t blockBytes) : path_(path), file_(blockBytes) {}
    void created(const FileId& id) { id_ = id; }
    const std::string& path() const { return path_; }
    const FileId& id() const { return id_; }
    OutFile& file() {
        if (!file_.isOpen() && !file_.reopen(path_, id_)) {
            throwOutputReplaced(path_);
        }
        return file_;
    }
    OutFile& raw() { return file_; }

  private:
    const std::string& path_;
    FileId id_;
    OutFile file_;
};

struct RunOutputs {
    // Each written in blocks of `blockBytes`.
    RunOutputs(const std::string& newLogPath, const std::string& pairsPath,
               const std::string& timeSyncedPath, std::size_t blockBytes)
        : newLog(newLogPath, blockBytes),
          pairs(pairsPath, blockBytes),
          timeSynced(timeSyncedPath, blockBytes) {}

    // Creates the pair file and the time-synced file with their headers,
    // then the new log in `splitNewLog`, left open after its header for the
    // split; pairing appends to the same file. All in the run's `folder`.
    void create(const RunFolder& folder, OutFile& splitNewLog);
    // The outputs are written through descriptors held open, which do not
    // notice a removed name: the summary must not name a file that is gone.
    void check() const;

    Appender newLog;
    Appender pairs;
    Appender timeSynced;
};

// Writes one call's pairing outcome to the outputs. With `newLog.marks` the
// kept records are left for a later pass, and each duplicate's bit is set:
// the call's first record has bit `firstMark`. With `newLog.confirmations`
// each kept record takes its duplicates' better confirmations.
class OutputSink : public PairingSink {
  public:
    OutputSink(RunFrame& frame, RunOutputs& outputs, std::int32_t& duplicates,
               PairingBatches& batches, const GatheredCall& call, NewLogRule newLog = {},
               std::uint64_t firstMark = 0)
        : frame_(frame),
          outputs_(outputs),
          duplicates_(duplicates),
          batches_(batches),
          call_(call),
          newLog_(newLog),
          firstMark_(firstMark) {}
    void poll() override;
    void midCall() override;
    void duplicate(std::size_t reference, std::size_t duplicate,
                   std::string_view referenceTimeOn) override;
    void kept(std::size_t reference) override;

  private:
    RunFrame& frame_;
    RunOutputs& outputs_;
    std::int32_t& duplicates_;
    PairingBatches& batches_;
    const GatheredCall& call_;
    NewLogRule newLog_;
    std::uint64_t firstMark_;
};

}  // namespace kmv
