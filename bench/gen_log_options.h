// What kmv_gen_log is asked for: the options as its command line gives them.
#pragma once

#include <cstdint>
#include <string>

namespace genlog {

enum class Layout { Record, Field, Wrapped };
enum class TagCase { Upper, Lower, Mixed };
enum class Case { Normal, OneCall, OneCallBadBand, OneCallBadBands, AllRepeat, OwnMode, BareCalls };

struct Options {
    std::int64_t records = 10000;
    std::uint64_t seed = 1;
    double dupesPct = 2.0;
    Layout layout = Layout::Record;
    std::string eol = "\r\n";
    TagCase tagCase = TagCase::Upper;
    Case kind = Case::Normal;
    bool minimal = false;    // only the fields the search reads
    bool confirmed = false;  // full, with QSL, LoTW and eQSL statuses and dates
    std::int64_t repeats = 4;
    std::int64_t calls = 0;
    double zipf = 1.0;
    std::string output;
};

}  // namespace genlog
