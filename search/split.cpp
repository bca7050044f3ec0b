#include "search/split.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "adif/line_reader.h"
#include "output/output_files.h"
#include "platform/files.h"
#include "search/census.h"
#include "search/run_frame.h"

namespace kmv {

Split::Split(AssembledRecords records, CallCensus& census)
    : repeatedPlaces_(std::move(records.callIds)), lengths_(std::move(records.lengths)) {
    index_.byRecord = std::move(records.keptLineEnds);
    // In one tight pass: here the look-ups overlap, which they do not among
    // the routing's other work.
    for (std::uint32_t& id : repeatedPlaces_) {
        id = census.repeatedIndex(id);
    }
    // Nothing is looked up from here on: the table's memory goes before the
    // pairing's first batch takes its own.
    census.releaseLookups();
    index_.shares.assign(census.repeatedCount(), CallShare{});
    index_.repeatedRecords.assign((repeatedPlaces_.size() + 63) / 64, 0);
    for (std::size_t r = 0; r < repeatedPlaces_.size(); ++r) {
        if (const std::uint32_t owner = repeatedPlaces_[r]; owner != CallCensus::kNone) {
            index_.shares[owner].bytes += lengths_[r];
            ++index_.shares[owner].records;
            index_.repeatedRecords[r / 64] |= std::uint64_t{1} << (r % 64);
        }
    }
}

std::uint64_t RepeatIndex::recordOf(std::uint32_t call, std::size_t place) const {
    // The call's line in the repeat file, then the record of that line: the
    // records of repeated calls went there in order, one line each.
    std::size_t line = 0;
    while (line < owners.size() && !(owners[line] == call && place-- == 0)) {
        ++line;
    }
    std::size_t before = 0;  // lines of the words passed
    for (std::size_t w = 0; w < repeatedRecords.size(); ++w) {
        std::uint64_t word = repeatedRecords[w];
        const auto count = static_cast<std::size_t>(std::popcount(word));
        if (before + count > line) {
            for (std::size_t skip = line - before; skip > 0; --skip) {
                word &= word - 1;
            }
            return w * 64 + static_cast<std::uint64_t>(std::countr_zero(word));
        }
        before += count;
    }
    return line;  // not reached for a line the split wrote
}

void RepeatIndex::recordsOf(std::span<const CallPlace> records,
                            std::span<std::uint64_t> out) const {
    // The records wanted, by call and place; per call, the first of its own.
    std::vector<std::uint32_t> wanted(records.size());
    for (std::uint32_t i = 0; i < wanted.size(); ++i) {
        wanted[i] = i;
    }
    std::sort(wanted.begin(), wanted.end(), [&](std::uint32_t a, std::uint32_t b) {
        return records[a].call != records[b].call ? records[a].call < records[b].call
                                                  : records[a].place < records[b].place;
    });
    constexpr std::uint32_t kNoneWanted = ~std::uint32_t{0};
    std::vector<std::uint32_t> next(shares.size(), kNoneWanted);
    for (std::size_t k = wanted.size(); k-- > 0;) {
        next[records[wanted[k]].call] = static_cast<std::uint32_t>(k);
    }
    // The lines of the repeat file are the records of repeated calls, in
    // order: the n-th line is the n-th record whose bit is set.
    std::vector<std::uint32_t> seen(shares.size(), 0);
    std::size_t line = 0;
    for (std::size_t w = 0; w < repeatedRecords.size(); ++w) {
        for (std::uint64_t word = repeatedRecords[w]; word != 0; word &= word - 1, ++line) {
            const std::uint32_t call = owners[line];
            const std::uint32_t place = seen[call]++;
            std::uint32_t& k = next[call];
            while (k != kNoneWanted && k < wanted.size() && records[wanted[k]].call == call &&
                   records[wanted[k]].place == place) {
                out[wanted[k]] = w * 64 + static_cast<std::uint64_t>(std::countr_zero(word));
                ++k;
            }
            if (k != kNoneWanted && (k == wanted.size() || records[wanted[k]].call != call)) {
                k = kNoneWanted;
            }
        }
    }
}

RepeatIndex Split::route(RunFrame& frame, SizedLineReader& recordFile,
                         const std::string& recordPath, OutFile& newLog, OutFile& repeatFile,
                         bool keepAll) {
    Host& host = frame.host();
    const std::size_t records = repeatedPlaces_.size();
    std::size_t record = 0;
    do {
        frame.stopCheck();
        host.progressStep();
        host.pendingEvents();
        if (record == records) {
            // An empty record file: the one read finds nothing.
            break;
        }
        // Every record's length is known from the assembly, so its line is
        // not searched for.
        const std::uint64_t length = lengths_[record];
        const std::optional<std::string_view> text = recordFile.read(length);
        if (!text) {
            throwWorkFileChanged(recordPath);
        }
        // The census took each record's call from this same text: it is not
        // looked up again.
        const std::size_t index = record++;
        const std::uint32_t owner = repeatedPlaces_[index];
        if (owner == CallCensus::kNone) {
            if (!keepAll) {
                writeNewLogEntry(newLog, *text, index_.byRecord.of(index));
            }
            continue;
        }
        if (const KeptLineEndList kept = index_.byRecord.of(index); !kept.empty()) {
            index_.keptLines.emplace_back(index_.owners.size(), index);
        }
        repeatFile.write(*text);
        repeatFile.write("\r\n");
        index_.owners.push_back(owner);
        index_.lengths.push_back(length);
    } while (record < records);
    if (!recordFile.atEnd()) {
        throwWorkFileChanged(recordPath);
    }
    recordFile.close();
    newLog.close();
    repeatFile.close();
    repeatedPlaces_ = BigVector<std::uint32_t>();
    if (keepAll) {
        index_.recordLengths = std::move(lengths_);
    }
    lengths_.release();
    return std::move(index_);
}

}  // namespace kmv
