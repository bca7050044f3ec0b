/*
 * Makes random ADIF logs from a seed and adds further fields to finished ones. generateLog draws a
 * style for the whole log, then writes a header, up to 60 records and sometimes a tail, with the
 * small helpers above it spelling tags, dates and line ends. withMatchFields and
 * withConfirmationFields go through eachRecord to put fields before each "<EOR>". Random choices
 * come from engines seeded by the argument, so within one build a seed gives the same bytes, and
 * adding or moving a draw changes what follows it.
 */
#include "support/log_generator.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <random>
#include <vector>

namespace kmv::testing {
namespace {

// The standard fixes the number sequence of mt19937_64 but not the results of its distributions,
// so the draws are reduced with a plain modulo. The bound must not be 0, which also means pick
// needs a list with entries.
class Dice {
  public:
    // The multiplication wraps modulo 2^64 and spreads neighbouring seeds apart; seed 0 starts the
    // engine at 1.
    explicit Dice(std::uint64_t seed) : engine_(seed * 0x9e3779b97f4a7c15ULL + 1) {}
    // 0 .. n-1
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    // Works in thousandths, as permille does: chance(15) holds for draws 0 to 149. A call uses up
    // one draw whatever the answer.
    bool chance(int percent) { return below(1000) < static_cast<std::size_t>(percent * 10); }
    bool permille(int p) { return below(1000) < static_cast<std::size_t>(p); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }

  private:
    std::mt19937_64 engine_;
};

// generateLog casts a draw from 0 to 3 to this type and to Layout, so a new enumerator also needs
// a new bound there.
enum class Ends { CrLf, Lf, Cr, Mixed };
// RandomBreaks has to stay last: for each record generateLog replaces it with one of the three
// before it, drawn with below(3).
enum class Layout { RecordPerLine, FieldPerLine, SeveralPerLine, RandomBreaks };

struct Style {
    Ends ends;
    Layout layout;
    int tagCase;       // 0 upper, 1 lower, 2 mixed
    bool typed;        // fields mostly carry a type indicator, as many programs write them
    bool longLengths;  // lengths with leading zeros, values of ten characters and more
};

// Mixed draws a new line end at each call, so neighbouring lines can differ; the other styles use
// no draw.
std::string lineEnd(Dice& dice, Ends ends) {
    switch (ends) {
        case Ends::CrLf:
            return "\r\n";
        case Ends::Lf:
            return "\n";
        case Ends::Cr:
            return "\r";
        case Ends::Mixed:
            break;
    }
    static const std::vector<std::string> any = {"\r\n", "\n", "\r"};
    return dice.pick(any);
}

// In a mixed log each tag draws its own form: all upper, all lower or alternating, where "BAND"
// becomes "BaNd". Bytes other than A to Z pass through, so a whole "<EOH>" can be given too.
std::string caseTag(Dice& dice, const Style& style, std::string name) {
    int mode = style.tagCase;
    if (mode == 2) {
        mode = static_cast<int>(dice.below(3));
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char& c = name[i];
        const bool lower = mode == 1 || (mode == 2 && i % 2 == 1);
        if (lower && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

// Builds "<NAME:LENGTH>VALUE", or "<NAME:LENGTH:TYPE>VALUE", piece by piece;
// `zeros` leading zeros go before the length.
std::string tag(const std::string& name, std::size_t length, const std::string& value,
                const std::string& type = "", std::size_t zeros = 0) {
    std::string out(1, '<');
    out += name;
    out += ':';
    // The length is the caller's and is not checked against the value, which lets multiLineField
    // state a wrong one. Name BAND, length 3, value 20M, type E and two zeros give
    // "<BAND:003:E>20M".
    out.append(zeros, '0');
    out += std::to_string(length);
    if (!type.empty()) {
        out += ':';
        out += type;
    }
    out += '>';
    out += value;
    return out;
}

// One call in twenty gives something other than a single upper-case type letter, such as ":",
// which puts two colons in a row. The name is compared in upper case, so it must come here before
// caseTag has changed it.
std::string typeOf(Dice& dice, const Style& style, const std::string& name) {
    if (dice.chance(5)) {
        static const std::vector<std::string> odd = {"Enumeration", "S:X", ":", "e"};
        return dice.pick(odd);
    }
    std::string type = "S";
    if (name == "QSO_DATE") {
        type = "D";
    } else if (name == "TIME_ON") {
        type = "T";
    } else if (name == "BAND" || name == "MODE") {
        type = "E";
    }
    return caseTag(dice, style, type);
}

std::string field(Dice& dice, const Style& style, const std::string& name,
                  const std::string& value) {
    // An untyped log stops at the first test and uses no draw here, so style.typed also shifts the
    // choices that follow.
    const std::string type = style.typed && dice.chance(70) ? typeOf(dice, style, name) : "";
    std::size_t zeros = 0;
    if (style.longLengths && dice.chance(30)) {
        // Mostly one or two zeros; in a fifth of the cases 10 to 24, which makes the length text
        // longer than ten characters while its number stays the same.
        zeros = dice.chance(20) ? 10 + dice.below(15) : 1 + dice.below(2);
    }
    return tag(caseTag(dice, style, name), value.size(), value, type, zeros);
}

// Decimal with leading zeros, at least `width` digits.
std::string padded(std::int64_t value, std::size_t width) {
    std::string digits = std::to_string(value);
    // The sizes are unsigned, so the subtraction is right only after this test. A number already
    // wide enough is kept whole.
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

std::string dateOf(int dayOffset, bool nearDayZero) {
    // Days after 2024-03-10, enough for a few weeks either way.
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2024;
    int month = 3;
    if (nearDayZero) {
        // Around 1899-12-30, where QSO times change sign.
        year = 1899;
        month = 12;
    }
    int day = (nearDayZero ? 30 : 10) + dayOffset;
    // Steps to the month before and adds that month's days until the day is in range. Offset -12
    // from 2024-03-10 gives day -2, then month 2 and day 27: "20240227".
    while (day < 1) {
        month -= 1;
        if (month < 1) {
            month = 12;
            year -= 1;
        }
        day += monthDays[month - 1];
    }
    // The same the other way: offset 3 from 1899-12-30 gives day 33, then day 2 of month 13, which
    // becomes "19000102".
    while (day > monthDays[month - 1]) {
        day -= monthDays[month - 1];
        month += 1;
        if (month > 12) {
            month = 1;
            year += 1;
        }
    }
    return padded(year, 4) + padded(month, 2) + padded(day, 2);
}

// A value that spans lines: its length counts the line ends' bytes.
std::string multiLineField(Dice& dice, const Style& style, const std::string& name) {
    // "@" on either side of a line end must stay on its side in the new log.
    static const std::vector<std::string> parts = {
        "12 Main St", "Springfield",    "<b>",   "x", "",
        "@@ at",      "line <EOR> not", "mail@", "@", "@@@"};
    std::string value = dice.pick(parts);
    const std::size_t more = 1 + dice.below(3);
    for (std::size_t i = 0; i < more; ++i) {
        value += lineEnd(dice, style.ends == Ends::Cr ? Ends::Cr : style.ends);
        value += dice.pick(parts);
    }
    // Taken after the lines are joined: "x", CR LF and "@" make 4.
    std::size_t length = value.size();
    if (dice.chance(8)) {
        // The draw can be 0, so some of these lengths are still exact.
        length += dice.below(3);  // a length that runs past the value, as some exporters write
    }
    return tag(caseTag(dice, style, name), length, value);
}

}  // namespace

// The choices that hold for the whole log are drawn first, because the header and each record
// depend on them. The bytes are gathered in one string and moved into the result at the end.
GeneratedLog generateLog(std::uint64_t seed) {
    Dice dice(seed);
    Style style{};
    style.ends = static_cast<Ends>(dice.below(4));
    style.layout = static_cast<Layout>(dice.below(4));
    style.tagCase = static_cast<int>(dice.below(3));
    style.typed = dice.chance(25);
    style.longLengths = dice.chance(25);
    const bool newestFirst = dice.chance(30);
    const bool minutesOnly = dice.chance(20);
    const bool sparseTimes = dice.chance(15);
    const bool nearDayZero = dice.chance(8);
    // Every step a whole-second window's exact width (3125 or 6250 units),
    // where double and extended precision can disagree.
    const bool windowWidthSteps = dice.chance(20);
    // Malformed pieces come in a quarter of the logs only, so most runs complete.
    const bool malformed = dice.chance(25);
    // Tests malformed first, so a well-formed log uses no draw here and takes the regular branch
    // wherever rare is asked. The rate is in thousandths, unlike the percentages of chance.
    auto rare = [&](int perMille) { return malformed && dice.permille(perMille); };

    GeneratedLog log;
    // The enums appear as numbers in their declared order: ends=0 is CrLf and layout=3 is
    // RandomBreaks.
    log.description = "ends=" + std::to_string(static_cast<int>(style.ends)) +
                      " layout=" + std::to_string(static_cast<int>(style.layout)) +
                      " case=" + std::to_string(style.tagCase) +
                      " typed=" + std::to_string(style.typed) +
                      " long=" + std::to_string(style.longLengths);

    std::string out;
    auto end = [&] { return lineEnd(dice, style.ends); };

    // Header.
    if (!dice.chance(3)) {
        if (dice.chance(70)) {
            out += "Generated test log" + end();
        }
        if (dice.chance(50)) {
            out += field(dice, style, "ADIF_VER", "3.1.4") + end();
        }
        if (dice.chance(20)) {
            out += end();
        }
        // The end of the header goes through caseTag as well, so it may read "<eoh>" or "<eOh>".
        out += caseTag(dice, style, "<EOH>");
        if (dice.chance(15)) {
            // The first record starts on the header's line.
            out += dice.chance(50) ? " " : "";
        } else {
            out += end();
            if (dice.chance(20)) {
                out += end();
            }
        }
    } else if (dice.chance(50)) {
        // About three logs in a hundred have no "<EOH>"; half of those get this line and the
        // others begin straight with the records.
        out += "No header here" + end();
    }

    static const std::vector<std::string> calls = {"K1ABC", "dl2xy", "DL2XY", "JA1AA",
                                                   "G4ZZZ", "VE3Q",  "",      "k1abc"};
    // The pool is the first 2 to 8 entries of the list. A small pool makes the same station come
    // back often, which is what gives duplicates; larger ones add calls that differ in letter case
    // alone, and the empty call.
    const std::size_t poolSize = 2 + dice.below(calls.size() - 1);
    // Bands that begin alike, and modes of ten characters and more, in the
    // logs with longer lengths.
    static const std::vector<std::string> plainBands = {"20M", "40M", "2m", "20m"};
    static const std::vector<std::string> longBands = {"20M", "40M", "2m", "20m", "23cm", "2M"};
    static const std::vector<std::string> plainModes = {"SSB", "FT8", "CW", "ssb"};
    static const std::vector<std::string> longModes = {
        "SSB", "FT8", "CW", "ssb", "CONTESTIA-4X", "OLIVIA 16/500", "DIGITALVOICE"};
    const auto& bands = style.longLengths ? longBands : plainBands;
    const auto& modes = style.longLengths ? longModes : plainModes;
    // The factor 0.99936 turns 3600 s into 3597.7 s and 90000 s into 89942.4 s, and the list holds
    // the whole seconds on both sides of each. 0 stands twice, so equal times come up more often
    // than any other gap.
    static const std::vector<int> gaps = {
        0,    0,    1,     20,    59,    60,        61,   120, 3597,
        3598, 3600, 89942, 89943, 90000, 86400 * 3, 3123, 6246};  // exactly N x 0.99936 s for N =
                                                                  // 3125, 6250

    const std::size_t records = dice.below(61);
    std::int64_t clock = 12 * 3600;  // seconds from the base date's midnight
    for (std::size_t r = 0; r < records; ++r) {
        std::int64_t step = dice.pick(gaps);
        if (sparseTimes) {
            step = static_cast<std::int64_t>(dice.below(7200));
        }
        // Takes precedence over the gap and the sparse step. The first record also moves the clock
        // into the first ten minutes of the base day, close to midnight.
        if (windowWidthSteps) {
            step = dice.chance(50) ? 3123 : 6246;
            if (r == 0) {
                clock = static_cast<std::int64_t>(dice.below(600));
            }
        }
        // In a newest-first log 85 percent of the steps go back in time, in the others 15 percent,
        // so neither kind is strictly sorted.
        if (newestFirst != dice.chance(15)) {
            step = -step;
        }
        clock += step;
        if (dice.chance(10)) {
            // Brings one record in ten back to within two minutes of noon on the base day, so that
            // records far apart in the log can still be close in time.
            clock = 12 * 3600 + static_cast<std::int64_t>(dice.below(5)) * 30;
        }
        // Rounds down for negative clocks too, which plain division would not: -1 gives day -1 and
        // second 86399, written 235959.
        const std::int64_t days = clock >= 0 ? clock / 86400 : -((-clock + 86399) / 86400);
        const std::int64_t secs = clock - days * 86400;
        std::string timeText = padded(secs / 3600, 2) + padded(secs / 60 % 60, 2);
        // Without the seconds TIME_ON has four digits. Other logs drop them now and then, so both
        // lengths meet in one log.
        if (!minutesOnly && !dice.chance(5)) {
            timeText += padded(secs % 60, 2);
        }

        std::vector<std::string> fields;
        // With window-width steps the call, band and mode are drawn from nothing but the first
        // entry, so that as a rule the time alone tells two records apart.
        const std::string call = windowWidthSteps ? calls[0] : calls[dice.below(poolSize)];
        if (!dice.chance(4)) {
            if (rare(32)) {
                // A second colon with no type after it, or a "<" before the
                // ">": not a tag written in full.
                fields.push_back("<CALL:" + std::to_string(call.size()) +
                                 (dice.chance(50) ? ":>" : ":S<X:1>") + call);
            } else if (rare(10)) {
                fields.push_back("<CALL:99999999999:S>" + call);
            } else if (rare(20)) {
                // The length grows with the value, so this tag is true to its length: K1ABC
                // becomes "<CALL:15>K1ABC0123456789".
                fields.push_back("<CALL:" + std::to_string(call.size() + 10) + ">" + call +
                                 "0123456789");
            } else if (rare(30)) {
                // Length texts that the integer conversion reads, or not.
                const std::string d = std::to_string(call.size());
                const std::vector<std::string> lengths = {" " + d, "+" + d, "x" + d, "0" + d,
                                                          "$" + d, "-1",    "0x" + d};
                fields.push_back("<CALL:" + dice.pick(lengths) + ">" + call);
            } else {
                fields.push_back(field(dice, style, "CALL", call));
            }
        }
        std::string date = dateOf(static_cast<int>(days), nearDayZero || windowWidthSteps);
        if (rare(24)) {
            // Has the form of a date, but February 2023 had 28 days.
            date = "20230229";
        }
        if (rare(20)) {
            // no QSO_DATE
        } else if (dice.chance(10)) {
            // Writes the type whatever the style says, so typed dates turn up in untyped logs too.
            fields.push_back(tag(caseTag(dice, style, "QSO_DATE"), 8, date, "D"));
        } else {
            fields.push_back(field(dice, style, "QSO_DATE", date));
        }
        if (!rare(24)) {
            if (rare(30)) {
                // Lengths other than 4 and 6, an hour of 24, an empty type, the largest signed
                // 32-bit number and one beyond it, and a 6 behind a run of zeros.
                static const std::vector<std::string> odd = {"<TIME_ON:5>12345",
                                                             "<TIME_ON:3>123",
                                                             "<TIME_ON:8>12345678",
                                                             "<TIME_ON:6:T>123456",
                                                             "<TIME_ON:7>1234567",
                                                             "<TIME_ON:4>2400",
                                                             "<TIME_ON:6:>123456",
                                                             "<TIME_ON:12:T>120000123456",
                                                             "<TIME_ON:99999999999>1200",
                                                             "<TIME_ON:2147483647:T>1200",
                                                             "<TIME_ON:0000000000006>120000"};
                fields.push_back(dice.pick(odd));
            } else {
                fields.push_back(field(dice, style, "TIME_ON", timeText));
            }
        }
        const std::string band = windowWidthSteps ? bands[0] : dice.pick(bands);
        // One chain of cases, so a record gets at most one BAND from it, and none when the last
        // draw hits. The MODE chain below works the same way.
        if (rare(24)) {
            fields.push_back("<BAND: X>" + band);
        } else if (rare(24)) {
            fields.push_back("<BAND:0" + std::to_string(band.size()) + ">" + band);
        } else if (rare(16)) {
            fields.push_back("<BAND:" + std::to_string(band.size()) + ":>" + band);
        } else if (rare(10)) {
            fields.push_back("<BAND:12345678901:E>" + band);
        } else if (!rare(40)) {
            fields.push_back(field(dice, style, "BAND", band));
        }
        const std::string mode = windowWidthSteps ? modes[0] : dice.pick(modes);
        if (rare(24)) {
            // Gives a mode of twelve characters to logs without the long lengths as well.
            fields.push_back(field(dice, style, "MODE", "DIGITALVOICE"));
        } else if (rare(24)) {
            fields.push_back("<MODE:X>" + mode);
        } else if (rare(16)) {
            // A "<" stands where the ">" belongs, so this tag never closes properly.
            fields.push_back("<MODE:" + std::to_string(mode.size()) + ":E<" + mode);
        } else if (!rare(40)) {
            fields.push_back(field(dice, style, "MODE", mode));
        }
        if (dice.chance(10)) {
            fields.push_back(field(dice, style, "SUBMODE", "USB"));
        }
        if (dice.chance(15)) {
            fields.push_back(multiLineField(dice, style, dice.chance(50) ? "ADDRESS" : "NOTES"));
        }
        if (dice.chance(10)) {
            fields.push_back(
                field(dice, style, "COMMENT", dice.chance(50) ? "a@@b" : "x@@@y @@@@"));
        }
        if (dice.chance(5)) {
            fields.push_back(field(dice, style, "COMMENT", ""));
        }
        if (dice.chance(3)) {
            // The zero byte is added as a char, because a string built from a literal would end
            // there. The length 3 counts it.
            fields.push_back(std::string("<NOTES:3>a") + '\0' + "b");
        }
        if (dice.chance(12)) {
            // Text that looks almost like a tag, values left open at a line
            // end, and a tag broken over two lines.
            static const std::vector<std::string> oddities = {
                "<A>B:3>x",    "<:3>ab",      "<X:>y",  "<Y:3:>ab", "<<NOTES:2>ab",
                "<Z:03:T>abc", "<W:5>ab",     "<V:2:>", "<U:0>",    "<T:000000000000000000000099>a",
                "<S:1:>>",     "<R:4:a:b>xy", "x < y",  "<Q:2>"};
            std::string odd = dice.pick(oddities);
            if (dice.chance(30)) {
                // Replaces the oddity drawn above, whose draw is used up either way. The line end
                // falls inside the tag's name.
                odd = "<COM" + end() + "MENT:4>ab";
            }
            fields.push_back(odd);
        }
        if (dice.chance(10)) {
            std::swap(fields[0], fields[dice.below(fields.size())]);
        }

        // Lay the record out.
        const Layout layout = style.layout == Layout::RandomBreaks
                                  ? static_cast<Layout>(dice.below(3))
                                  : style.layout;
        std::string text;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) {
                // Asks style.layout in the second test, because layout no longer says RandomBreaks
                // once a form has been drawn for the record.
                if (layout == Layout::FieldPerLine ||
                    (style.layout == Layout::RandomBreaks && dice.chance(20))) {
                    text += end();
                } else if (dice.chance(60)) {
                    // In the other cases the next tag follows the value directly, so nothing but
                    // the length marks where the value ends.
                    text += " ";
                }
            }
            text += fields[f];
        }
        if (layout == Layout::FieldPerLine && dice.chance(30)) {
            text += end();
        } else if (dice.chance(20)) {
            text += " ";
        }
        if (dice.chance(3)) {
            // An end tag broken over two lines does not end the record.
            text += caseTag(dice, style, "<EO") + end() + "R> ";
        }
        text += caseTag(dice, style, "<EOR>");
        if (dice.chance(10)) {
            static const std::vector<std::string> trailers = {" // logged twice?", "   ", " @@",
                                                              "x@@@", "@"};
            text += dice.pick(trailers);
        }
        out += text;
        // With SeveralPerLine seven records in ten share their line with the next one, in the
        // other layouts one in twenty. The last record ends its line in any case.
        const bool sameLine = layout == Layout::SeveralPerLine ? !dice.chance(30) : dice.chance(5);
        if (!sameLine || r + 1 == records) {
            out += end();
            if (dice.chance(15)) {
                out += end();
            }
        } else if (dice.chance(50)) {
            out += " ";
        }
        if (dice.permille(5)) {
            out += '\x1a';
        }
    }
    if (records > 0 && dice.chance(5)) {
        out += field(dice, style, "CALL", "K1ABC") + " unfinished";  // never completes
    }
    if (dice.chance(2)) {
        out += '\x1a';
        // A complete record stands behind the 0x1a byte, so a reader that stops there and one that
        // goes on give different results.
        out += "<CALL:5>AFTER<EOR>" + end();
    }
    if (dice.chance(2)) {
        // The byte is inserted, not written over another, so a value it lands in becomes one byte
        // longer than its tag says.
        out.insert(out.size() / 2, 1, '\0');
    }
    log.bytes = std::move(out);
    return log;
}

namespace {

// The log with each record's text (up to its "<EOR>", in any letter case)
// given to `rewrite`, which appends what stands in its place; the tags and
// the text after the last one stay as they are.
template <class Rewrite>
std::string eachRecord(const std::string& log, Rewrite&& rewrite) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = from;
        // Setting bit 0x20 makes an ASCII capital small, so "<eor>" matches as well. The first
        // test keeps log[at + 4] in range, for an empty log too.
        while (at + 5 <= log.size() &&
               !(log[at] == '<' && (log[at + 1] | 0x20) == 'e' && (log[at + 2] | 0x20) == 'o' &&
                 (log[at + 3] | 0x20) == 'r' && log[at + 4] == '>')) {
            ++at;
        }
        if (at + 5 > log.size()) {
            out.append(log, from);
            return out;
        }
        // The first piece also holds the header, and an "<EOR>" inside a value cuts a piece like
        // any other. The view points into the log, so rewrite appends to out and leaves the log
        // alone.
        rewrite(std::string_view(log).substr(from, at - from), out);
        out.append(log, at, 5);
        from = at + 5;
    }
}

}  // namespace

// Fields go just before each "<EOR>", in any letter case.
std::string withMatchFields(const std::string& log, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    auto pick = [&](std::initializer_list<const char*> items) {
        // An entry listed twice is drawn twice as often; the empty strings in the lists below set
        // how often no field is added.
        return std::string(items.begin()[random() % items.size()]);
    };
    const bool badLengths = seed % 3 == 0;
    // A field whose length does not convert, at one record in a hundred.
    auto bad = [&](const char* field) {
        return badLengths && random() % 100 == 0 ? std::string(field) : std::string();
    };
    return eachRecord(log, [&](std::string_view text, std::string& out) {
        std::string record(text);
        // Half the records get another MODE: spellings that the levels read
        // alike or apart.
        const std::size_t mode = [&] {
            for (std::size_t k = 0; k + 6 <= record.size(); ++k) {
                if (record[k] == '<' && (record[k + 1] | 0x20) == 'm' &&
                    (record[k + 2] | 0x20) == 'o' && (record[k + 3] | 0x20) == 'd' &&
                    (record[k + 4] | 0x20) == 'e' && record[k + 5] == ':') {
                    return k;
                }
            }
            return std::string::npos;
        }();
        const std::size_t close = mode == std::string::npos ? mode : record.find('>', mode);
        // A MODE is replaced only when the text from the colon to the ">" is all digits and the
        // value lies within the record. "<MODE:3:E>SSB" is left as it is, since the conversion
        // stops at the second colon.
        std::size_t length = 0;
        const bool plain =
            close != std::string::npos && close > mode + 6 &&
            std::from_chars(record.data() + mode + 6, record.data() + close, length).ptr ==
                record.data() + close &&
            close + 1 + length <= record.size();
        if (plain && random() % 2 == 0) {
            const std::string value =
                pick({"USB", "LSB", "SSB", "AM", "FM", "PSK31", "PSK", "JT65A", "FT4", "MFSK",
                      "FT8", "CW", "SSTV", "DIGITALVOICE", "C4FM", "RTTY", "", "usb"});
            // Replaces the length and the value and keeps the tag's spelling: in "<MODE:3>SSB" the
            // five bytes "3>SSB" become "5>PSK31".
            record.replace(mode + 6, close + 1 + length - (mode + 6),
                           std::to_string(value.size()) + ">" + value);
        }
        out += record;
        // Added behind the record's own fields, so a SUBMODE it already has stays the first one.
        out += pick({"", "", "<SUBMODE:3>USB", "<SUBMODE:3>LSB", "<submode:3>FT4",
                     "<SUBMODE:5>PSK31", "<SUBMODE:2>CW"});
        out += bad("<SUBMODE:X>USB");
        // Covers a station alone, an operator alone, both with different calls, and one call in
        // two letter cases.
        out += pick({"", "", "<STATION_CALLSIGN:4>K1AB", "<STATION_CALLSIGN:4>k1ab",
                     "<OPERATOR:4>K1AB", "<OPERATOR:4>W2CD",
                     "<STATION_CALLSIGN:4>W2CD<OPERATOR:4>K1AB"});
        out += bad("<OPERATOR:Y>K1AB");
        out += pick({"", "", "", "<SAT_NAME:4>AO-7", "<SAT_NAME:5>SO-50"});
        out += bad("<SAT_NAME:Q>AO-7");
    });
}

// Fields go just before each "<EOR>", in any letter case, as in
// withMatchFields.
std::string withConfirmationFields(const std::string& log, std::uint64_t seed) {
    // Mixes the seed differently from generateLog and withMatchFields, so one seed used for all
    // three does not repeat the same sequence.
    std::mt19937_64 random(seed * 0x2545f4914f6cdd1dULL + 7);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    auto pick = [&](std::initializer_list<const char*> items) {
        return std::string(items.begin()[below(items.size())]);
    };
    const bool spoilt = seed % 3 == 0;
    struct Pair {
        const char* status;
        const char* date;
    };
    static const Pair pairs[] = {
        {"QSL_RCVD", "QSLRDATE"},           {"QSL_SENT", "QSLSDATE"},
        {"LOTW_QSL_RCVD", "LOTW_QSLRDATE"}, {"LOTW_QSL_SENT", "LOTW_QSLSDATE"},
        {"EQSL_QSL_RCVD", "EQSL_QSLRDATE"}, {"EQSL_QSL_SENT", "EQSL_QSLSDATE"}};
    // A name as some program writes it: upper case mostly.
    auto spelt = [&](std::string name) {
        // One name in ten is all lower case and one in ten alternates; the rest stay as given.
        const std::size_t how = below(10);
        for (std::size_t i = 0; i < name.size(); ++i) {
            char& c = name[i];
            if ((how == 0 || (how == 1 && i % 2 == 1)) && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return name;
    };
    // "<NAME:LENGTH>VALUE" with now and then a type indicator (empty too) or
    // leading zeros.
    auto written = [&](const std::string& name, const std::string& value, const char* type) {
        std::string length = std::to_string(value.size());
        // Of twelve forms, one adds a zero, two a type, one a bare colon or an odd type, and eight
        // leave the length plain. A typed date reads "<QSLRDATE:8:D>20240315".
        const std::size_t form = below(12);
        if (form == 0) {
            length = "0" + length;
        } else if (form <= 2) {
            length += std::string(":") + type;
        } else if (form == 3) {
            length += below(2) == 0 ? ":" : ":x y";
        }
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the
        // same text joined with "+".
        std::string field = "<";
        field.append(spelt(name)).append(":").append(length).append(">").append(value);
        return field;
    };
    // A field that the rule cannot read, or whose value holds "@" or "<".
    auto spoiled = [&](const std::string& name, const std::string& value) {
        switch (below(7)) {
            case 0:
                return "<" + name + ":x>" + value;
            case 1:
                return "<" + name + ":>" + value;
            case 2:
                // The length counts the added "@", so the value really ends in one: Y becomes
                // "<QSL_RCVD:2>Y@".
                return "<" + name + ":" + std::to_string(value.size() + 1) + ">" + value + "@";
            case 3:
                // The length takes in the next tag's "<" (or the "<EOR>"'s).
                return "<" + name + ":" + std::to_string(value.size() + 1) + ">" + value;
            case 4:
                // Left open at a line end, which the run keeps as "@@".
                return "<" + name + ":" + std::to_string(value.size() + 2) + ">" + value + "\r\n";
            case 5:
                return "<" + name + ":99999>" + value;
            default:
                return "<" + name + ":1 >" + value;
        }
    };
    return eachRecord(log, [&](std::string_view text, std::string& out) {
        out += text;
        std::vector<std::string> fields;
        for (const Pair& pair : pairs) {
            std::vector<std::string> mine;
            // Status and date are drawn separately, so a pair may have both, either one or
            // neither.
            if (below(4) != 0) {
                const std::string status = pick({"Y", "Y", "R", "R", "Q", "Q", "N", "N", "I", "V",
                                                 "Z", "y", "r", "q", "n", "", "YES"});
                // In seeds divisible by 3 about one status in twenty is spoiled; in the others the
                // first test fails and no draw is made for it.
                mine.push_back(spoilt && below(20) == 0 ? spoiled(pair.status, status)
                                                        : written(pair.status, status, "E"));
            }
            if (below(5) < 3) {
                const std::string date = pick({"20240315", "20240316", "20231201", "20240101", ""});
                mine.push_back(spoilt && below(20) == 0 ? spoiled(pair.date, date)
                                                        : written(pair.date, date, "D"));
            }
            if (below(20) == 0) {
                // A second tag of the name: only the first counts.
                mine.push_back(written(pair.status, pick({"Y", "N", "R"}), "E"));
            }
            // The two entries may be a status and its date, or two tags of the same status, where
            // the swap changes which one counts.
            if (mine.size() == 2 && below(5) == 0) {
                std::swap(mine[0], mine[1]);
            }
            fields.insert(fields.end(), mine.begin(), mine.end());
        }
        if (below(4) == 0) {
            // Names that begin like a status's but are other fields.
            fields.push_back(pick({"<QSL_RCVD_VIA:1>B", "<QSL_SENT_VIA:1>E", "<QSLMSG:5>TNX 1",
                                   "<LOTW_QSL_RCVD_X:1>Y"}));
        }
        // Mostly in the pairs' order, now and then shuffled or with other
        // fields between them.
        if (below(4) == 0) {
            // Can part a status from its date and put the second tag of a name before the first.
            std::shuffle(fields.begin(), fields.end(), random);
        }
        for (const std::string& f : fields) {
            out += f;
            if (below(8) == 0) {
                out += pick({" ", "<COMMENT:2>ok", " <NOTES:3>a b "});
            }
        }
    });
}

}  // namespace kmv::testing
