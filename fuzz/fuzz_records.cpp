// Line reader and record assembly on arbitrary bytes: every byte before a
// character 26 comes back as line text or a line end, the line count agrees
// with the progress count, and every record holds its end tag and no line end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "fuzz/fuzz_util.h"
#include "platform/failure.h"
#include "platform/files.h"

using kmv::fuzz::check;

namespace {

// Compares only whether a value is still open at the end of the text, the state that must carry
// over from one piece to the next.
void checkTrackerSplits(std::string_view text) {
    // Feeding a text in two pieces leaves the tracker as feeding it whole.
    kmv::ValueTracker whole;
    whole.feed(text);
    // Ten bytes are cut at 3, 5 and 8. Very short texts give cuts at 0 or at the full size, so an
    // empty piece is fed too.
    for (std::size_t cut : {text.size() / 3, text.size() / 2, text.size() - text.size() / 4}) {
        kmv::ValueTracker split;
        split.feed(text.substr(0, cut));
        split.feed(text.substr(cut));
        check(split.valueOpen() == whole.valueOpen(), "tracker depends on how text is split");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = kmv::fuzz::scratchDir() + "/lines.adi";
    kmv::fuzz::writeBytes(path, bytes);

    // Without a character 26, find gives npos and min turns that into the full size; "ab",
    // character 26, "cd" gives 2.
    const std::size_t limit = std::min(bytes.find('\x1a'), bytes.size());
    kmv::LineReader reader(path, kmv::fuzz::kBlockBytes);
    kmv::RecordAssembler assembler;
    std::size_t pos = 0;
    std::int64_t lines = 0;
    std::size_t records = 0;
    // The body runs before atEnd() is asked, so even an empty file counts as one line.
    do {
        const kmv::Line line = reader.read();
        ++lines;
        check(line.text.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string_view::npos,
              "line text holds a line end or character 26");
        // pos is the sum of all texts and line ends read so far, so a byte dropped or repeated by
        // the reader shows up here or in the check of the line end.
        check(bytes.substr(pos, line.text.size()) == line.text, "line text differs from the file");
        pos += line.text.size();
        if (line.endBytes() == 2) {
            check(bytes.substr(pos, 2) == "\r\n", "two-byte line end is not CR LF");
        } else if (line.endBytes() == 1) {
            check(pos < limit && (bytes[pos] == '\r' || bytes[pos] == '\n'), "bad one-byte end");
            // A CR may stand alone only when no LF follows it within the data: "a\rb" has a
            // one-byte end, "a\r\nb" must have a two-byte one. A CR just before the limit counts
            // as alone, whatever comes after.
            check(bytes[pos] == '\n' || pos + 1 >= limit || bytes[pos + 1] != '\n',
                  "CR LF read as two line ends");
        } else {
            check(line.endBytes() == 0 && pos == limit, "line without end before the end of data");
        }
        check(bytes.substr(pos, static_cast<std::size_t>(line.endBytes())) == kmv::textOf(line.end),
              "line end differs from the file");
        pos += static_cast<std::size_t>(line.endBytes());
        assembler.addLine(line.text, line.end,
                          [&](std::string_view raw, kmv::KeptLineEndList kept) {
                              ++records;
                              check(raw.find_first_of("\r\n") == std::string_view::npos,
                                    "record holds a line end");
                              kept.forEach([&](const kmv::KeptLineEnd& k) {
                                  // The offset is tested first because substr throws when it
                                  // starts beyond the end of the text.
                                  check(k.at <= raw.size() && k.end != kmv::LineEnd::None &&
                                            raw.substr(static_cast<std::size_t>(k.at), 2) == "@@",
                                        "a kept line end does not stand as @@");
                              });
                              check(kmv::findEndOfRecord(raw) != std::string_view::npos,
                                    "record without end tag");
                              // A record whose call can't be read may raise Failure, which is
                              // accepted here; any other exception goes on out of the callback.
                              try {
                                  (void)kmv::callValue(raw);
                              } catch (const kmv::Failure&) {
                              }
                          });
    } while (!reader.atEnd());
    check(pos == limit, "the reader stopped before the end of the data");
    // The counts are compared only for non-empty data free of NUL and character 26.
    if (bytes.find('\0') == std::string_view::npos && limit == bytes.size() && !bytes.empty()) {
        check(kmv::countLines(path, {}, kmv::fuzz::kBlockBytes) == lines,
              "line count differs from the lines read");
    }
    checkTrackerSplits(bytes);
    return 0;
}
