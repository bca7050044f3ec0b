/*
 * Derives the names of a run's files from the log's path, guards the log and the folder before the
 * run writes, and later flushes, closes, releases or removes the files together. Closing and
 * letting go are separate steps: close() reports a failure, while letGo() cannot and also gives up
 * the folder.
 */
#include "search/run_files.h"

#include <optional>

#include "output/output_files.h"
#include "platform/failure.h"

namespace kmv {

RunPaths::RunPaths(const std::string& source)
    : source(source),
      recordFile(recordFilePath(source)),
      repeatFile(repeatFilePath(source)),
      newLog(outputName(source, suffix::kNewLog)),
      pairs(outputName(source, suffix::kPairs)),
      timeSynced(outputName(source, suffix::kTimeSynced)) {}

// `paths` is declared first in the class and so is built first: the Appenders in `outputs` keep
// references to its strings, not copies. In this list `paths(source)` takes the parameter, while
// `source(blockBytes)` sets up the reader of that name.
RunFiles::RunFiles(const std::string& source, std::size_t blockBytes)
    : paths(source),
      source(blockBytes),
      recordFile(blockBytes),
      recordReader(blockBytes),
      newLog(blockBytes),
      repeatFile(blockBytes),
      outputs(paths.newLog, paths.pairs, paths.timeSynced, blockBytes) {}

void RunFiles::refuseOwnFiles() const {
    for (const std::string* own :
         {&paths.recordFile, &paths.repeatFile, &paths.newLog, &paths.pairs, &paths.timeSynced}) {
        // Equal text settles it at once; sameFile is asked about names that are spelled
        // differently.
        if (*own == paths.source || sameFile(*own, paths.source)) {
            throw Failure("The log \"" + paths.source + "\" would be overwritten by the file \"" +
                          *own + "\" that the search writes. Rename the log or move it to " +
                          "another folder, then start again.");
        }
    }
}

std::string folderBusyMessage(const std::string& folder) {
    return folder.empty() ? "A search is already running in the current folder"
                          : "A search is already running in the folder \"" + folder + "\"";
}

void RunFiles::holdFolder() {
    // Runs in one folder would share its work files: a second one ends here,
    // before it touches any file.
    const std::string folder(folderOf(paths.source));
    if (!folder_.acquire(folder)) {
        throw Failure(folderBusyMessage(folder));
    }
    // A name too long is found now, not after the whole log has been read.
    // In the order the run makes its files, so that the first name that
    // cannot be made is named.
    for (const std::string* own :
         {&paths.recordFile, &paths.repeatFile, &paths.pairs, &paths.timeSynced, &paths.newLog}) {
        folder_.checkName(*own);
    }
}

void RunFiles::flush() {
    for (OutFile* file : {&recordFile, &newLog, &repeatFile, &outputs.newLog.raw(),
                          &outputs.pairs.raw(), &outputs.timeSynced.raw()}) {
        // Closed files are passed over: the split closes its new log and the repeat file, and an
        // output stays closed until pairing first writes to it.
        if (file->isOpen()) {
            file->flush();
        }
    }
}

void RunFiles::close() {
    std::optional<Failure> first;
    auto closeOne = [&](auto& file) {
        try {
            file.close();
        } catch (const Failure& e) {
            if (!first) {
                first = e;
            }
        }
    };
    source.close();
    recordReader.close();
    closeOne(recordFile);
    closeOne(newLog);
    closeOne(repeatFile);
    closeOne(outputs.newLog.raw());
    closeOne(outputs.pairs.raw());
    closeOne(outputs.timeSynced.raw());
    if (first) {
        throw *first;
    }
}

void RunFiles::closeQuietly() noexcept {
    // Nothing may leave a noexcept function, or the program would end, so the failure is dropped
    // here.
    try {
        close();
    } catch (...) {
    }
}

void RunFiles::letGo() noexcept {
    for (OutFile* file : {&recordFile, &repeatFile, &newLog, &outputs.newLog.raw(),
                          &outputs.pairs.raw(), &outputs.timeSynced.raw()}) {
        file->release();
    }
    // Last, because another run can take the folder from here on, and its files may have the same
    // names.
    folder_.release();
}

void RunFiles::removeWorkFiles() {
    // The id goes along with the path because the name alone does not show that the file is still
    // the one this run made.
    removeWritten(paths.repeatFile, repeatFile.id());
    removeWritten(paths.recordFile, recordFile.id());
}

}  // namespace kmv
