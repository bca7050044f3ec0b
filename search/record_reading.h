// The records after the header, as the search and the preview read them: the
// lines joined into records, each record's call read and counted in the
// census on a helper thread. What a caller keeps of each record is its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "platform/failure.h"
#include "platform/huge_pages.h"
#include "search/assembly.h"
#include "search/census.h"
#include "search/census_feed.h"
#include "search/run_frame.h"

namespace kmv {

// Reads the rest of the source into records, in order. Per record,
// `keep(raw, keptLineEnds, record)` keeps what the caller needs (record: its
// place, 0 for the first), then its call is read (a CALL length that does not
// convert fails, naming the record) and counted: `callIds` gets the record's
// call id in the census, CallCensus::kNone without a call. `afterLine()`
// follows each line read (the progress). Closes the source; the calls are
// all counted when it returns, also when it throws.
template <class Keep, class AfterLine>
void readRecordsAfterHeader(RunFrame& frame, const HeaderEnd& header, LineReader& source,
                            CallCensus& census, BigVector<std::uint32_t>& callIds, Keep&& keep,
                            AfterLine&& afterLine) {
    CensusFeed feed(census, callIds, frame.tuning());
    RecordAssembler assembler;
    auto onRecord = [&](std::string_view raw, KeptLineEndList kept) {
        frame.stopCheck();
        const std::size_t record = callIds.size();
        keep(raw, kept, record);
        std::optional<std::string> call;
        try {
            call = callValue(raw);
        } catch (const Failure& failure) {
            throw Failure(
                withFieldPlace(failure.message(), lengthField(kCallTag), record + 1, std::nullopt));
        }
        callIds.push_back(CallCensus::kNone);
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
            afterLine();
            frame.host().pendingEvents();
            assembler.addLine(line.text, line.end, onRecord);
        } while (!source.atEnd());
        feed.finish();
    } catch (...) {
        feed.finishQuietly();
        throw;
    }
    source.close();
}

}  // namespace kmv
