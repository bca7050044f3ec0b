/*
 * Turns a finished preview into an HTML page on disk, either from a fresh reading of the log or
 * from the preview that a search run made alongside. Both routes take the log's folder first,
 * build and write the page through one shared writer, release the folder, and only then show the
 * host how it ended. Failures to write become a failed outcome with a message instead of leaving
 * as exceptions.
 */
#include "search/report_run.h"

#include <chrono>
#include <ctime>

#include "output/output_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "search/run_files.h"

namespace kmv {
namespace {

std::string localTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    // The two platforms take the same arguments in opposite order: destination first here, source
    // first below.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The text, such as "2024-01-31 09:05:00", takes 19 characters and a terminator. strftime
    // returns the length without the terminator, which is what the string is built from.
    char text[32];
    const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, size);
}

}  // namespace

std::string reportPathFor(std::string_view logPath) {
    return outputName(logPath, suffix::kReport);
}

std::string reportReplacesLog(const std::string& reportPath, const std::string& logPath,
                              bool afterSearch) {
    // Equal names are caught even when no such file exists yet; sameFile adds different names that
    // lead to one file.
    if (reportPath == logPath || sameFile(reportPath, logPath)) {
        return "The log \"" + logPath + "\" would be overwritten by the report \"" + reportPath +
               "\". Choose another name for the report.";
    }
    if (afterSearch) {
        // Written after the search, the report would replace what it found.
        const RunPaths paths(logPath);
        for (const std::string* own : {&paths.recordFile, &paths.repeatFile, &paths.newLog,
                                       &paths.pairs, &paths.timeSynced}) {
            if (reportPath == *own || sameFile(reportPath, *own)) {
                return "The file \"" + *own + "\" that the search writes would be overwritten " +
                       "by the report \"" + reportPath + "\". Choose another name for the report.";
            }
        }
    }
    return {};
}

// A caller's own madeAt is kept, but its logBytes is always replaced by the preview's.
void writeReport(const std::string& reportPath, const PreviewResult& preview, ReportInfo info) {
    info.logBytes = preview.logBytes;
    if (info.madeAt.empty()) {
        info.madeAt = localTimeNow();
    }
    // Built before the file is created, so a failure here leaves whatever stood at the path
    // untouched.
    const std::string page = reportHtml(preview, info);
    OutFile file;
    file.create(reportPath);
    try {
        file.write(page);
        // Closed inside the try, so that a write failing only at the close also removes the
        // partial page.
        file.close();
    } catch (...) {
        file.closeQuietly();
        removeWritten(reportPath, file.id());
        throw;
    }
}

bool writeRunReport(Host& host, const std::string& logPath, const std::string& reportPath,
                    const PreviewResult& preview, ReportInfo info) {
    // Serves only to carry a failure to showPreviewEnd; while its message stays empty, the report
    // counts as written.
    PreviewResult failed;
    failed.outcome = Outcome::Failed;
    // Held as the run held it: no other search is writing beside it.
    RunFolder folder;
    const std::string folderPath(folderOf(logPath));
    if (!folder.acquire(folderPath)) {
        failed.message = folderBusyMessage(folderPath);
        showPreviewEnd(host, failed);
        return false;
    }
    try {
        writeReport(reportPath, preview, std::move(info));
    } catch (const Failure& failure) {
        failed.message = failure.message();
    }
    folder.release();
    showPreviewEnd(host, failed.message.empty() ? preview : failed);
    return failed.message.empty();
}

PreviewResult previewReport(Host& host, const std::string& logPath, const PreviewRequest& request,
                            const std::string& reportPath, ReportInfo info,
                            const RunTuning& tuning) {
    PreviewResult result;
    // An empty path skips both checks, so that preview() itself ends with NoSource.
    if (sourceSet(logPath)) {
        if (std::string problem = reportReplacesLog(reportPath, logPath); !problem.empty()) {
            result.outcome = Outcome::Failed;
            result.message = std::move(problem);
            showPreviewEnd(host, result);
            return result;
        }
    }
    // A search in the same folder would be writing the files a preview reads
    // and the report's neighbours: one at a time, as runs are.
    RunFolder folder;
    const std::string folderPath(folderOf(logPath));
    if (sourceSet(logPath) && !folder.acquire(folderPath)) {
        result.outcome = Outcome::Failed;
        result.message = folderBusyMessage(folderPath);
        showPreviewEnd(host, result);
        return result;
    }
    result = preview(host, logPath, request, tuning);
    // A stopped or failed preview never reaches the writer, so an earlier report at this path
    // stays as it was.
    if (result.outcome == Outcome::Completed) {
        try {
            writeReport(reportPath, result, std::move(info));
        } catch (const Failure& failure) {
            result.outcome = Outcome::Failed;
            result.message = failure.message();
        }
    }
    // Released before the host shows anything, so the folder is not held while a message box
    // waits.
    folder.release();
    showPreviewEnd(host, result);
    return result;
}

}  // namespace kmv
