#include "search/assembly.h"

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "search/census.h"
#include "search/census_feed.h"
#include "search/run_frame.h"

namespace kmv {

std::optional<HeaderEnd> scanHeader(RunFrame& frame, LineReader& source) {
    do {
        const Line line = source.read();
        frame.host().progressStep();
        frame.host().pendingEvents();
        const std::size_t tag = findEndOfHeader(line.text);
        if (tag != std::string_view::npos) {
            HeaderEnd header;
            // Text after the tag on its line begins the first record.
            const std::size_t next = line.text.find('<', tag + 5);
            if (next != std::string_view::npos) {
                header.carried.assign(line.text.substr(next));
                header.carriedEnd = line.end;
            }
            return header;
        }
    } while (!source.atEnd());
    return std::nullopt;
}

AssembledRecords assembleRecords(RunFrame& frame, const HeaderEnd& header, LineReader& source,
                                 OutFile& recordFile, CallCensus& census) {
    AssembledRecords records;
    CensusFeed feed(census, records.callIds, frame.tuning());
    Host& host = frame.host();
    RecordAssembler assembler;
    auto onRecord = [&](std::string_view raw, KeptLineEndList kept) {
        frame.stopCheck();
        recordFile.write(raw);
        recordFile.write("\r\n");
        const std::size_t record = records.callIds.size();
        std::optional<std::string> call;
        try {
            call = callValue(raw);
        } catch (const Failure& failure) {
            throw Failure(
                withFieldPlace(failure.message(), lengthField(kCallTag), record + 1, std::nullopt));
        }
        records.callIds.push_back(CallCensus::kNone);
        records.lengths.push_back(raw.size());
        if (!kept.empty()) {
            records.keptLineEnds.add(record, raw, kept);
        }
        if (call) {
            feed.add(*call, record);
        }
    };
    try {
        if (!header.carried.empty()) {
            assembler.addLine(header.carried, header.carriedEnd, onRecord);
        }
        do {
            const Line line = source.read();
            host.progressStep();
            host.pendingEvents();
            assembler.addLine(line.text, line.end, onRecord);
        } while (!source.atEnd());
        feed.finish();
    } catch (...) {
        feed.finishQuietly();
        throw;
    }
    source.close();
    recordFile.close();
    return records;
}

}  // namespace kmv
