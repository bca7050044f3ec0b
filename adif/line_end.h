// How a line ended in a log, and the line ends that record assembly keeps
// inside values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kmv {

enum class LineEnd : std::uint8_t {
    None,  // the end of the file (or character 26)
    CrLf,
    Cr,
    Lf,
};

// The line end's bytes as they stood in the file.
constexpr std::string_view textOf(LineEnd end) {
    switch (end) {
        case LineEnd::CrLf:
            return "\r\n";
        case LineEnd::Cr:
            return "\r";
        case LineEnd::Lf:
            return "\n";
        case LineEnd::None:
            break;
    }
    return {};
}

constexpr int bytesOf(LineEnd end) {
    return static_cast<int>(textOf(end).size());
}

// A line end met inside a field's value: the record's raw text holds "@@" at
// `at` in its place, and the new log writes it back as it was.
struct KeptLineEnd {
    std::uint64_t at = 0;
    LineEnd end = LineEnd::CrLf;

    bool operator==(const KeptLineEnd&) const = default;
};

// Line ends kept in one record's text, in text order, a byte or a few each
// (a value may hold millions of them): per line end, one number of seven
// bits a byte that holds the bytes since the previous one's "@@" ended and,
// in its low two bits, the kind. A view of bytes held elsewhere.
class KeptLineEndList {
  public:
    KeptLineEndList() = default;
    explicit KeptLineEndList(std::string_view coded) : coded_(coded) {}

    bool empty() const { return coded_.empty(); }
    std::string_view coded() const { return coded_; }

    // Calls f(KeptLineEnd) for each, in text order.
    template <class F>
    void forEach(F&& f) const {
        std::uint64_t at = 0;
        std::uint64_t number = 0;
        unsigned shift = 0;
        for (const char c : coded_) {
            const auto byte = static_cast<unsigned char>(c);
            number |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            shift += 7;
            if (byte >= 0x80 && shift < 64) {
                continue;
            }
            at += number >> 2;
            f(KeptLineEnd{at, static_cast<LineEnd>(number & 3)});
            at += 2;
            number = 0;
            shift = 0;
        }
    }

    // Appends `kept` to the coded list `coded`, whose last "@@" ends at `end`
    // (0 for an empty list), which moves on past the new one's "@@".
    static void append(std::string& coded, std::uint64_t& end, KeptLineEnd kept) {
        std::uint64_t number = (kept.at - end) << 2 | static_cast<std::uint64_t>(kept.end);
        while (number >= 0x80) {
            coded.push_back(static_cast<char>((number & 0x7f) | 0x80));
            number >>= 7;
        }
        coded.push_back(static_cast<char>(number));
        end = kept.at + 2;
    }

  private:
    std::string_view coded_;
};

}  // namespace kmv
