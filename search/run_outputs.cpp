/*
 * Creates the three outputs with their headers, writes pairing's results into them, and checks
 * that their names still stand for the same files. create() has to come first: it gives each
 * Appender the file id by which it reopens its file and by which check() compares.
 */
#include "search/run_outputs.h"

#include "output/output_files.h"
#include "platform/failure.h"
#include "search/dupe_marks.h"
#include "search/kept_confirmations.h"
#include "search/run_frame.h"

namespace kmv {
void throwOutputReplaced(const std::string& path) {
    throw Failure("The output file \"" + path +
                  "\" was removed or replaced while the search was running");
}

void RunOutputs::create(const RunFolder& folder, OutFile& splitNewLog) {
    OutFile& pairFile = pairs.raw();
    pairFile.create(folder, pairs.path());
    pairs.created(pairFile.id());
    writePairHeader(pairFile);
    // Closed with only its header; Appender::file() opens it again for the first pair.
    pairFile.close();
    OutFile& synced = timeSynced.raw();
    synced.create(folder, timeSynced.path());
    timeSynced.created(synced.id());
    writeTimeSyncedHeader(synced);
    synced.close();
    splitNewLog.create(folder, newLog.path());
    // The split writes through its own OutFile, so the Appender gets the id alone and can reopen
    // the file later.
    newLog.created(splitNewLog.id());
    writeNewLogHeader(splitNewLog);
}

void RunOutputs::check() const {
    for (const Appender* output : {&newLog, &pairs, &timeSynced}) {
        if (!standsAt(output->path(), output->id())) {
            throwOutputReplaced(output->path());
        }
    }
}

void OutputSink::poll() {
    frame_.stopCheck();
}

void OutputSink::midCall() {
    frame_.midWork();
}

void OutputSink::duplicate(std::size_t reference, std::size_t duplicate,
                           std::string_view referenceTimeOn) {
    writePair(outputs_.pairs.file(), call_.records[reference], call_.records[duplicate]);
    ++duplicates_;
    writeTimeSynced(outputs_.timeSynced.file(), referenceTimeOn, call_.records[duplicate]);
    if (newLog_.marks != nullptr) {
        // Places count from 0 within the call: with firstMark_ 100, the record at place 3 sets bit
        // 103.
        newLog_.marks->set(firstMark_ + duplicate);
    }
    if (newLog_.confirmations != nullptr) {
        newLog_.confirmations->duplicate(call_.records, reference, duplicate);
    }
}

void OutputSink::kept(std::size_t reference) {
    std::span<const RecordEdit> edits;
    if (newLog_.confirmations != nullptr) {
        edits = newLog_.confirmations->kept(reference);
    }
    if (newLog_.marks != nullptr) {
        if (!edits.empty()) {
            // Only the edits are stored here, under the record's bit number; the record itself is
            // not written in this pass.
            newLog_.marks->edit(firstMark_ + reference, edits);
        }
        return;
    }
    // Without confirmations `edits` is empty. The batches number records across calls, so the
    // call's first is added: with first 40, place 2 asks for 42.
    writeNewLogEntry(outputs_.newLog.file(), call_.records[reference],
                     batches_.keptLineEnds(call_.first + reference), edits);
}

}  // namespace kmv
