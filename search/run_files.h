// The files of one run, all held in one place so that a stop or a failure
// closes them wherever the run stands: the folder (and its lock), the log, the record
// file and its reader, the split's new log, the repeat file and the outputs.
#pragma once

#include <cstddef>
#include <string>

#include "adif/line_reader.h"
#include "platform/files.h"
#include "search/run_outputs.h"

namespace kmv {

// Where a run's files go, beside the log.
struct RunPaths {
    explicit RunPaths(const std::string& source);

    std::string source, recordFile, repeatFile, newLog, pairs, timeSynced;
};

// What a run or a preview ends with when another one holds `folder`.
std::string folderBusyMessage(const std::string& folder);

class RunFiles {
  public:
    // Every file reads and writes in blocks of `blockBytes`.
    RunFiles(const std::string& source, std::size_t blockBytes);
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // Fails when one of the run's files would stand at the log's place.
    void refuseOwnFiles() const;
    // Takes the folder for this run; fails when another run holds it, or
    // when the name of one of the run's files is too long for the folder.
    void holdFolder();
    const RunFolder& folder() const { return folder_; }

    // Puts everything written so far on disk.
    void flush();
    // Closes every file, also when one of them fails; the first failure is
    // thrown.
    void close();
    void closeQuietly() noexcept;
    // Before the run's last message, which the window shows until the user
    // answers: the folder is free again, and the space of removed work files
    // is given back.
    void letGo() noexcept;
    // A completed run leaves no work file (only the files it made are
    // removed).
    void removeWorkFiles();

    const RunPaths paths;
    LineReader source;
    OutFile recordFile;
    SizedLineReader recordReader;
    OutFile newLog;  // the split's; pairing appends through outputs.newLog
    OutFile repeatFile;
    RunOutputs outputs;

  private:
    RunFolder folder_;
};

}  // namespace kmv
