#include "search/preview.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "platform/failure.h"
#include "search/assembly.h"
#include "search/census.h"
#include "search/census_feed.h"
#include "search/comparison.h"
#include "search/pairing.h"
#include "search/run_frame.h"

namespace kmv {
namespace {

// Thrown at a poll point when the user confirms the stop.
struct PreviewStopped {};

class PreviewFrame final : public RunFrame {
  public:
    using RunFrame::RunFrame;
    void stopCheck() override {
        if (!host_.breakRequested()) {
            return;
        }
        if (host_.confirmStop()) {
            throw PreviewStopped{};
        }
        host_.clearBreakRequest();
        host_.breakEnabled(true);
    }
};

// Counts what a search would write, and stops for the host as it would.
class CountingSink final : public PairingSink {
  public:
    explicit CountingSink(RunFrame& frame) : frame_(frame) {}
    void poll() override { frame_.stopCheck(); }
    void midCall() override { frame_.midWork(); }
    void duplicate(std::size_t, std::size_t, std::string_view) override { ++duplicates; }
    void kept(std::size_t) override {}

    std::int32_t duplicates = 0;

  private:
    RunFrame& frame_;
};

// Every record's text as assembled, with its call. The texts lie in blocks
// that never move, so that a large log is not copied as it grows.
struct ReadRecords {
    static constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

    std::vector<std::unique_ptr<char[]>> blocks;
    char* free = nullptr;  // in the last block
    std::size_t left = 0;
    std::vector<std::string_view> texts;
    BigVector<std::uint32_t> callIds;  // CallCensus::kNone: no call

    void add(std::string_view raw) {
        if (raw.size() > left) {
            left = std::max(kBlockBytes, raw.size());
            blocks.push_back(std::make_unique_for_overwrite<char[]>(left));
            free = blocks.back().get();
        }
        std::copy(raw.begin(), raw.end(), free);
        texts.emplace_back(free, raw.size());
        free += raw.size();
        left -= raw.size();
        callIds.push_back(CallCensus::kNone);
    }
};

// The records as the search's assembly reads them, the calls counted.
void readRecords(RunFrame& frame, const HeaderEnd& header, LineReader& source, CallCensus& census,
                 ReadRecords& out) {
    Host& host = frame.host();
    // The calls are counted on a helper thread, as the search counts them.
    CensusFeed feed(census, out.callIds, frame.tuning());
    RecordAssembler assembler;
    auto onRecord = [&](std::string_view raw, KeptLineEndList) {
        frame.stopCheck();
        const std::size_t record = out.callIds.size();
        std::optional<std::string> call;
        try {
            call = callValue(raw);
        } catch (const Failure& failure) {
            throw Failure(
                withFieldPlace(failure.message(), lengthField(kCallTag), record + 1, std::nullopt));
        }
        out.add(raw);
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
}

WindowTest testOf(const PreviewWindow& window) {
    WindowSettings settings;
    if (window) {
        settings.seconds = std::to_string(*window);
    } else {
        settings.noLimit = true;
    }
    return WindowTest::of(settings);
}

// Pairs every repeated call, in the order the search pairs them, at each
// window; a window's first failure ends its row as it ends a run.
void pairAll(RunFrame& frame, const CallCensus& census, const ReadRecords& records,
             std::vector<PreviewRow>& rows) {
    Host& host = frame.host();
    const std::size_t calls = census.repeatedCount();
    // The records of each repeated call, in log order, grouped by call.
    std::vector<std::size_t> starts(calls + 1, 0);
    std::vector<std::uint32_t> placeOf(records.callIds.size(), CallCensus::kNone);
    for (std::size_t r = 0; r < records.callIds.size(); ++r) {
        const std::uint32_t index = census.repeatedIndex(records.callIds[r]);
        if (index != CallCensus::kNone) {
            placeOf[r] = index;
            ++starts[index + 1];
        }
    }
    for (std::size_t c = 0; c < calls; ++c) {
        starts[c + 1] += starts[c];
    }
    std::vector<std::size_t> order(starts[calls]);
    {
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t r = 0; r < placeOf.size(); ++r) {
            if (placeOf[r] != CallCensus::kNone) {
                order[next[placeOf[r]]++] = r;
            }
        }
    }
    placeOf = {};

    std::vector<WindowTest> tests;
    for (const PreviewRow& row : rows) {
        tests.push_back(testOf(row.window));
    }
    host.status(text::kPreviewPairing);
    host.progressMaximum(static_cast<std::int64_t>(calls));
    host.progressPosition(0);
    auto pairer = std::make_unique<Pairer>();
    FieldReader reader;
    std::vector<std::string_view> texts;
    std::vector<RecordFields> fields;
    BadRecords bad;
    CountingSink sink(frame);
    for (std::size_t c = 0; c < calls; ++c) {
        host.progressPosition(static_cast<std::int64_t>(c));
        host.pendingEvents();
        frame.stopCheck();
        const std::string_view call = census.repeatedCall(c);
        texts.clear();
        for (std::size_t k = starts[c]; k < starts[c + 1]; ++k) {
            texts.push_back(records.texts[order[k]]);
        }
        fields.resize(texts.size());
        reader.read(texts, fields, bad);
        for (std::size_t w = 0; w < rows.size(); ++w) {
            PreviewRow& row = rows[w];
            if (row.failure) {
                continue;
            }
            sink.duplicates = 0;
            try {
                pairer->pair(texts, call, fields, bad, tests[w], sink);
            } catch (const FieldFailure& failure) {
                const std::uint64_t qso = order[starts[c] + failure.record()] + 1;
                row.failure = failure.placed(qso, call).message();
                // A search ends here: its working memory is not trusted on.
                pairer = std::make_unique<Pairer>();
                continue;
            }
            row.duplicates += sink.duplicates;
        }
    }
}

}  // namespace

std::vector<PreviewWindow> previewWindows(std::optional<PreviewWindow> chosen) {
    std::vector<PreviewWindow> windows;
    for (const std::int32_t seconds :
         {10, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 21600, 43200, 86400, 90000}) {
        windows.emplace_back(seconds);
    }
    if (chosen && *chosen && std::find(windows.begin(), windows.end(), *chosen) == windows.end()) {
        const auto at = std::find_if(windows.begin(), windows.end(),
                                     [&](const PreviewWindow& w) { return *w > **chosen; });
        windows.insert(at, *chosen);
    }
    windows.emplace_back(std::nullopt);
    return windows;
}

PreviewResult preview(Host& host, const std::string& path, std::span<const PreviewWindow> windows) {
    PreviewResult result;
    if (!sourceSet(path)) {
        result.outcome = Outcome::NoSource;
        result.message = text::kNoSource;
        return result;
    }
    const RunTuning tuning;
    PreviewFrame frame(host, tuning);
    try {
        try {
            host.clearBreakRequest();
            host.breakEnabled(true);
            host.status(text::kPreviewReading);
            LineReader source(tuning.ioBlockBytes);
            source.open(path);
            source.betweenBlocks([&frame] { frame.midWork(); });
            const std::optional<HeaderEnd> header = scanHeader(frame, source);
            if (!header) {
                result.outcome = Outcome::MissingHeader;
                result.message = text::kMissingHeader;
                return result;
            }
            CallCensus census;
            ReadRecords records;
            readRecords(frame, *header, source, census, records);
            census.releaseLookups();
            result.qsos = records.callIds.size();
            result.qsosWithoutCall = static_cast<std::uint64_t>(
                std::count(records.callIds.begin(), records.callIds.end(), CallCensus::kNone));
            result.repeatedCalls = census.repeatedCount();
            result.calls = census.uniqueCount() + census.repeatedCount();
            for (const PreviewWindow& window : windows) {
                result.rows.push_back(PreviewRow{window, 0, std::nullopt});
            }
            pairAll(frame, census, records, result.rows);
            frame.stopCheck();
        } catch (const PreviewStopped&) {
            result = PreviewResult{};
            result.outcome = Outcome::Stopped;
            return result;
        } catch (const std::bad_alloc&) {
            throw Failure("Unable to insert a line: out of memory");
        }
    } catch (const Failure& failure) {
        const PreviewResult empty;
        result = empty;
        result.outcome = Outcome::Failed;
        result.message = failure.message();
        return result;
    }
    result.outcome = Outcome::Completed;
    return result;
}

}  // namespace kmv
