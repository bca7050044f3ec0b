/*
 * Searches an ADIF log for duplicate QSOs with plain, step by step code and writes the results
 * beside the log. ReferenceRun skips the header, joins the lines into one-line records in a
 * temporary file while counting calls, then writes the QSOs whose call occurs once to the new log
 * and the others to a second temporary file. Those are compared call by call, and each match goes
 * to the pair file and the time-synced file. Later steps find a record's pieces, edits and mark by
 * its place in the record file, so that numbering must agree everywhere. A failure is thrown as
 * RunFailure from any depth and becomes the Result's message in run.
 */
#include "reference/reference.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "adif/modes.h"

namespace kmv::reference {
namespace {

// Windows opens files as text unless told, and counts "\", "/" and a drive's
// ":" as the end of a path's folder.
#ifdef _WIN32
constexpr int kOpenFlags = O_BINARY;
constexpr std::string_view kFolderEnds = "\\/:";
#else
// O_CLOEXEC keeps these descriptors from being inherited by a program started while a file is
// open.
constexpr int kOpenFlags = O_CLOEXEC;
constexpr std::string_view kFolderEnds = "/";
#endif

// A failure that ends the run, with the message the user would see.
struct RunFailure {
    std::string message;
};

[[noreturn]] void fail(std::string message) {
    throw RunFailure{std::move(message)};
}

// The error number comes in as an argument, so building the message cannot disturb it through
// errno.
[[noreturn]] void fileFail(const char* what, const std::string& path, int err) {
    fail(std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

// The result has the same length as the input, and callers rely on that: a place found in the
// upper-cased copy is used directly as a place in the text as written. Bytes outside a to z,
// including those above 127, stay as they are.
std::string toUpper(std::string text) {
    for (char& c : text) {
        // Branch-free so that whole files upper-case quickly.
        const auto u = static_cast<unsigned char>(c);
        // For a byte below 'a' the subtraction turns into a huge unsigned number, so one
        // comparison tests both ends of the range. The result, 0 or 1, shifted by 5 gives 0 or 32,
        // the bit in which the two cases differ: 0x61 becomes 0x41.
        c = static_cast<char>(u ^
                              (static_cast<unsigned>(static_cast<unsigned>(u - 'a') < 26u) << 5));
    }
    return text;
}

std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool digit(int c) {
    return c >= '0' && c <= '9';
}

// Substring that never reads past the end: shorter or empty when the text ends.
std::string piece(std::string_view text, std::size_t start, std::int64_t count) {
    if (count <= 0 || start >= text.size()) {
        return {};
    }
    // A count reaching past the end is cut by substr itself; just the start has to be checked
    // above, because substr throws when it lies beyond the text.
    return std::string(text.substr(start, static_cast<std::size_t>(count)));
}

// ---------------------------------------------------------------- conversions

std::optional<std::int32_t> integerOf(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    bool hex = false;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        i += 1;
    } else if (text[i] == '0' && i + 1 < text.size() &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (hex) {
        if (i == text.size()) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int d = 0;
            if (digit(c)) {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            value = value * 16 + d;
            // Tested after each digit, so the 64-bit value cannot overflow however long the text
            // is. Hex input has no sign and ends at 0x7fffffff.
            if (value > 0x7fffffff) {
                return std::nullopt;
            }
        }
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!digit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
        // One more than the largest positive value is let through here, because "-2147483648" is
        // valid. Without a minus sign the same digits are refused by the check after the loop.
        if (value > 2147483648LL) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The throwing form of integerOf, used for field lengths. The message quotes the text but not its
// field; placed adds that further up.
std::int32_t convertInteger(const std::string& text) {
    const auto value = integerOf(text);
    if (!value) {
        fail("'" + text + "' is not a valid integer value");
    }
    return *value;
}

// Days from 0000-03-01 style civil count (proleptic Gregorian).
std::int64_t civilDays(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days before the month, counted from March: March gives (0 + 2) / 5 = 0, April (153 + 2) / 5
    // = 31, January (1530 + 2) / 5 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

bool leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "Y-M-D H:M:S", each part one or more digits.
std::optional<double> dateTimeOf(const std::string& text) {
    std::int64_t part[6] = {};
    const char separators[6] = {'-', '-', ' ', ':', ':', '\0'};
    std::size_t i = 0;
    for (int k = 0; k < 6; ++k) {
        const std::size_t start = i;
        std::int64_t v = 0;
        while (i < text.size() && digit(text[i])) {
            // Capped at a million, so a long run of digits cannot overflow, yet still too large to
            // pass the range checks below.
            v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), 1000000);
            ++i;
        }
        if (i == start) {
            return std::nullopt;
        }
        part[k] = v;
        if (k < 5) {
            if (i >= text.size() || text[i] != separators[k]) {
                return std::nullopt;
            }
            ++i;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    const auto [y, mo, d, h, mi, s] = part;
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1) {
        return std::nullopt;
    }
    const int length = monthDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0);
    if (d > length || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    const std::int64_t days = civilDays(y, mo, d) - civilDays(1899, 12, 30);
    const double fraction = static_cast<double>(h * 3600000 + mi * 60000 + s * 1000) / 86400000.0;
    // For days before the starting day the fraction is taken away rather than added: 1899-12-29
    // 12:00 is -1.5, not -0.5.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

// ---------------------------------------------------------------- field rules
// All take an upper-cased record text.

// A tag written in full: the text after the tag's ":" holds a ">", nothing
// before that ">" is a "<", and what stands before it is DIGITS, or DIGITS
// ":" TYPE with TYPE not empty. Such a tag is read by its whole length, the
// value starting after the ">". nullopt when the tag is not written so.
std::optional<std::string> fullForm(std::string_view rest) {
    const std::size_t close = rest.find('>');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view inside = rest.substr(0, close);
    if (inside.find('<') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t colon = inside.find(':');
    // Without a second colon the position is npos, and substr then takes the whole inside as
    // digits.
    const std::string_view digits = inside.substr(0, colon);
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (!digit(c)) {
            return std::nullopt;
        }
    }
    if (colon != std::string_view::npos && colon + 1 == inside.size()) {
        return std::nullopt;  // a second colon with no type after it
    }
    return piece(rest, close + 1, convertInteger(std::string(digits)));
}

// Finds the first "<CALL:" anywhere in the record, even within another field's value. nullopt
// means there is no such tag; an empty string means a call of length zero, which takes part in the
// search like any other call.
std::optional<std::string> callOf(std::string_view up) {
    const std::size_t at = up.find("<CALL:");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view rest = up.substr(at + 6);
    if (auto full = fullForm(rest)) {
        return full;
    }
    // A single character before the ">" is converted alone, so the failure message quotes that
    // character without the ">".
    if (rest.size() >= 2 && rest[1] == '>') {
        return piece(rest, 2, convertInteger(std::string(rest.substr(0, 1))));
    }
    // Reads two characters as the length and takes the value from the fourth on, whatever the
    // third one is: "<CALL:04 ABCD <EOR>" gives "ABCD". When the two are not a number the run
    // fails.
    return piece(rest, 3, convertInteger(std::string(rest.substr(0, 2))));
}

// The compared fields and TIME_ON: a tag written in full, or else one length digit and
// the value from the third character after the colon.
std::optional<std::string> plainField(const std::string& up, const std::string& tag) {
    const std::size_t at = up.find(tag);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string rest = up.substr(at + tag.size());
    if (auto full = fullForm(rest)) {
        return full;
    }
    return piece(rest, 2, convertInteger(rest.substr(0, 1)));
}

// The second line of a failure in a QSO's field: which field, the QSO's
// number in the log (its record-file place plus one) and, unless the call is
// what failed, its call.
std::string whereLine(const std::string& field, std::size_t record, const std::string* call) {
    std::string line = "(the " + field + " of QSO " + std::to_string(record + 1);
    if (call != nullptr) {
        line += call->empty() ? ", empty call" : ", call " + *call;
    }
    return line + ")";
}

// Runs `read`; a failure in it gains the line that says where.
template <class Read>
auto placed(const std::string& field, std::size_t record, const std::string* call, Read read) {
    try {
        return read();
    } catch (RunFailure& failure) {
        failure.message += "\n" + whereLine(field, record, call);
        throw;
    }
}

// Builds "Y-M-D H:M:S" from the record's QSO_DATE and TIME_ON and has dateTimeOf judge it. Either
// field being absent, or a date or time that does not exist, ends the whole run with a message
// naming the QSO.
double qsoTimeOf(const std::string& up, const std::string& call, std::size_t record) {
    auto failHere = [&](const std::string& message, const char* field) {
        fail(message + "\n" + whereLine(field, record, &call));
    };
    const std::size_t at = up.find("<QSO_DATE:");
    if (at == std::string::npos) {
        failHere("A QSO with '" + call + "' has no QSO_DATE field", "QSO_DATE");
    }
    std::string rest = up.substr(at + 1);
    const std::size_t close = rest.find('>');
    // The tag's declared length is not used: the date is the eight characters after the ">", so
    // "20240105" becomes "2024-01-05". Fewer characters leave a part empty, which dateTimeOf
    // refuses.
    rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
    const std::string date = piece(rest, 0, 4) + "-" + piece(rest, 4, 2) + "-" + piece(rest, 6, 2);

    const auto timeOn =
        placed("TIME_ON length", record, &call, [&] { return plainField(up, "<TIME_ON:"); });
    if (!timeOn) {
        failHere("A QSO with '" + call + "' has no TIME_ON field", "TIME_ON");
    }
    std::string t = *timeOn;
    // A time of four digits has no seconds: "1234" becomes "123400" and then "12:34:00". Other
    // lengths are cut as they are.
    if (t.size() == 4) {
        t += "00";
    }
    const std::string time = piece(t, 0, 2) + ":" + piece(t, 2, 2) + ":" + piece(t, 4, 2);

    const std::string stamp = date + " " + time;
    const auto value = dateTimeOf(stamp);
    if (!value) {
        failHere("'" + stamp + "' is not a valid date and time", "QSO_DATE and TIME_ON");
    }
    return *value;
}

// ---------------------------------------------------------------- files

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(kFolderEnds);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Replaces the extension by the suffix, or adds the suffix when there is none. The search runs
// backwards and stops at the folder, so "a.b/log" becomes "a.b/log_new.adi" and the folder's dot
// is left alone.
std::string outputName(const std::string& path, const std::string& suffix) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '.') {
            return path.substr(0, i - 1) + suffix;
        }
        if (kFolderEnds.find(path[i - 1]) != std::string_view::npos) {
            break;
        }
    }
    return path + suffix;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Compares device and file number, which also recognises one file reached through a link or by
// another spelling of its path. When either file does not exist the answer is false, so an output
// not created yet is no clash.
bool sameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Windows' stat gives no file numbers.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
#else
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
#endif
}

// One write may take fewer bytes than asked, so this goes on from where the last one stopped. An
// interrupted call is repeated; another error ends the run.
void writeAll(int fd, const std::string& path, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            fileFail("Cannot write", path, errno);
        }
        done += static_cast<std::size_t>(put);
    }
}

// A text file open for writing; every write goes straight to the file.
class Writer {
  public:
    explicit Writer(const std::string& path) : path_(path) {
        // O_TRUNC empties an existing file at once, which is why run compares the output names
        // with the log before a Writer is made.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666);
        if (fd_ < 0) {
            fileFail("Cannot create", path, errno);
        }
    }
    ~Writer() { close(); }
    // Copying is ruled out because two objects would close the same descriptor.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void write(const std::string& data) { writeAll(fd_, path_, data); }
    // May be called early and again by the destructor: fd_ becomes -1 after the first time. The
    // early call ends the writing before another step opens the same file.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// Opens an existing file at its end, writes once, closes.
void appendOnce(const std::string& path, const std::string& data) {
    // There is no O_CREAT, so a file must have been made earlier in the run; split and assemble
    // create theirs with a Writer first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | kOpenFlags);
    if (fd < 0) {
        fileFail("Cannot open", path, errno);
    }
    try {
        writeAll(fd, path, data);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// The line reader: CR LF, CR and LF each end a line; character 26 ends the
// file; reading at the end gives an empty line.
class Reader {
  public:
    explicit Reader(const std::string& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            fileFail("Cannot open", path, errno);
        }
    }
    ~Reader() { close(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    // The next line; `end` is its line end's bytes in the file (empty at the
    // end of the file).
    std::string read(std::string& end) {
        std::string line;
        end.clear();
        while (!ended_) {
            const int c = next();
            if (c == EOF || c == 26) {
                ended_ = true;
                break;
            }
            if (c == '\n') {
                end.push_back('\n');
                break;
            }
            if (c == '\r') {
                end.push_back('\r');
                // A CR needs a look at the next character to tell CR LF from a CR alone. One that
                // is not LF goes back to the stream, including character 26, which then ends the
                // next read.
                const int after = next();
                if (after == '\n') {
                    end.push_back('\n');
                } else if (after != EOF) {
                    std::ungetc(after, file_);
                }
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        return line;
    }

    // Looks one character ahead and puts it back. A file that ends in a line end is thus at its
    // end right after the last line, with no empty line following. ended_ stays set, so whatever
    // comes after a character 26 is not read.
    bool atEnd() {
        if (ended_) {
            return true;
        }
        const int c = next();
        if (c == EOF || c == 26) {
            ended_ = true;
            return true;
        }
        std::ungetc(c, file_);
        return false;
    }

  private:
    int next() {
        const int c = std::getc(file_);
        // getc returns EOF for an error as well as for the end; without ferror a read error would
        // look like a shorter log.
        if (c == EOF && std::ferror(file_)) {
            fileFail("Cannot read", path_, errno);
        }
        return c;
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    bool ended_ = false;
};

// ---------------------------------------------------------------- value tracker

// One piece of a record's text: text from the log, or a line end that was
// kept inside a value (its bytes as they stood in the log; the record's text
// holds "@@" in its place).
struct Piece {
    std::string text;
    std::string lineEnd;
};

// Rescans a record's pieces from its start and tells whether a field's value
// is still open at their end.
bool valueOpenAtEnd(const std::vector<Piece>& pieces) {
    // Flatten: bytes as 0..255, kept line ends as minus their size.
    std::vector<int> s;
    for (const Piece& p : pieces) {
        if (!p.lineEnd.empty()) {
            s.push_back(-static_cast<int>(p.lineEnd.size()));
        }
        for (const char c : p.text) {
            s.push_back(static_cast<unsigned char>(c));
        }
    }
    const std::size_t n = s.size();
    // A kept line end is negative and so matches no part of a tag; the test on s[k] also keeps the
    // predicates working on byte values alone.
    auto plain = [&](std::size_t k, auto&& allowed) { return k < n && s[k] >= 0 && allowed(s[k]); };
    const std::uint64_t cap = std::uint64_t{1} << 62;
    std::uint64_t owed = 0;
    std::size_t i = 0;
    while (i < n) {
        if (owed > 0) {
            // A kept line end counts as many bytes as it had in the log, 2 for CR LF and 1 for CR
            // or LF, not the two characters of its "@@". When it is worth more than is owed the
            // value simply closes.
            const std::uint64_t worth = s[i] < 0 ? static_cast<std::uint64_t>(-s[i]) : 1;
            owed = owed > worth ? owed - worth : 0;
            ++i;
            continue;
        }
        if (s[i] != '<') {
            ++i;
            continue;
        }
        // Try the whole form < NAME : DIGITS [: TYPE] > from here.
        std::size_t j = i + 1;
        const std::size_t nameStart = j;
        while (plain(j, [](int c) { return c != ':' && c != '<' && c != '>'; })) {
            ++j;
        }
        if (j == n) {
            return false;  // the tag may still complete on a later line
        }
        if (j == nameStart || s[j] != ':') {
            // After a failed attempt the search moves on by one byte instead of jumping to j, so a
            // "<" inside the supposed name gets its own try: "<a<NOTES:3>" opens NOTES.
            ++i;
            continue;
        }
        ++j;
        const std::size_t digitsStart = j;
        std::uint64_t length = 0;
        while (plain(j, [](int c) { return digit(c); })) {
            length = std::min(cap, length * 10 + static_cast<std::uint64_t>(s[j] - '0'));
            ++j;
        }
        if (j == n) {
            return false;
        }
        if (j == digitsStart) {
            ++i;
            continue;
        }
        if (s[j] == ':') {
            ++j;
            const std::size_t typeStart = j;
            while (plain(j, [](int c) { return c != '<' && c != '>'; })) {
                ++j;
            }
            if (j == n) {
                return false;
            }
            if (j == typeStart) {
                ++i;
                continue;
            }
        }
        if (s[j] != '>') {
            ++i;
            continue;
        }
        // While owed is above zero the loop above consumes bytes without looking for tags, so a
        // "<" inside a value is plain text. A length of zero opens nothing.
        owed = length;
        i = j + 1;
    }
    return owed > 0;
}

// ---------------------------------------------------------------- the run

char upperOf(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The lists' find: the first entry equal to the key as a whole, without regard
// to letter case.
std::size_t findIn(const std::vector<std::string>& list, const std::string& key) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& entry = list[i];
        if (entry.size() != key.size()) {
            continue;
        }
        std::size_t k = 0;
        while (k < key.size() && upperOf(entry[k]) == upperOf(key[k])) {
            ++k;
        }
        if (k == key.size()) {
            return i;
        }
    }
    return std::string::npos;
}

// The log's own text for the new log: every "@@" becomes CR LF.
std::string atSignsAsLineEnds(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "@@") == 0) {
            out += "\r\n";
            i += 2;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

// A record's new-log entry: walks the record's text as its pieces cut it;
// each kept line end's "@@" goes back as the line end it was, and the log's
// own text between two of them has its "@@" turned into CR LF.
std::string newLogEntry(const std::string& text, const std::vector<Piece>& pieces) {
    std::string out;
    std::string own;
    std::size_t at = 0;
    for (const Piece& p : pieces) {
        if (p.lineEnd.empty()) {
            // Neighbouring log pieces are collected before conversion, because a dropped line end
            // may have brought two single "@" together and they must count as one "@@".
            own += text.substr(at, p.text.size());
            at += p.text.size();
            continue;
        }
        out += atSignsAsLineEnds(own);
        own.clear();
        out += p.lineEnd;
        // A kept line end takes two characters in the text even when it was a single byte in the
        // log.
        at += 2;
    }
    // Takes what lies behind the last piece. The limit is there because substr throws when its
    // start is beyond the text.
    own += text.substr(std::min(at, text.size()));
    return out + atSignsAsLineEnds(own) + "\r\n";
}

// ---------------------------------------------------------------- confirmations

struct ConfirmationPair {
    const char* status;
    const char* date;
};
const ConfirmationPair kConfirmationPairs[] = {
    {"QSL_RCVD", "QSLRDATE"},           {"QSL_SENT", "QSLSDATE"},
    {"LOTW_QSL_RCVD", "LOTW_QSLRDATE"}, {"LOTW_QSL_SENT", "LOTW_QSLSDATE"},
    {"EQSL_QSL_RCVD", "EQSL_QSLRDATE"}, {"EQSL_QSL_SENT", "EQSL_QSLSDATE"}};

// One confirmation field of a record's text: the first tag of its name in
// any letter case.
struct ConfirmationField {
    // Absent fields can be added and Present ones replaced. An Unreadable one has a tag whose
    // extent is not known, so its pair of fields is left as it stands. start, end, name and value
    // are filled for Present only.
    enum class State { Absent, Unreadable, Present };
    State state = State::Absent;
    std::size_t start = 0;  // the tag's "<"
    std::size_t end = 0;    // past the value
    std::string name;       // as written
    bool typed = false;
    std::string type;  // as written
    std::string value;
};

// The name has to be given in upper case, since it is sought in an upper-cased copy. The "<" in
// front keeps "QSL_RCVD" from matching inside "LOTW_QSL_RCVD".
ConfirmationField confirmationField(const std::string& text, const std::string& name) {
    ConfirmationField field;
    const std::size_t at = toUpper(text).find("<" + name + ":");
    if (at == std::string::npos) {
        return field;
    }
    // Set as soon as the tag is found, so each early return below reports Unreadable. Present is
    // set after the last check has passed.
    field.state = ConfirmationField::State::Unreadable;
    std::size_t i = at + name.size() + 2;
    const std::size_t digitsStart = i;
    while (i < text.size() && digit(text[i])) {
        ++i;
    }
    const std::string digits = text.substr(digitsStart, i - digitsStart);
    if (digits.empty() || i == text.size()) {
        return field;
    }
    if (text[i] == ':') {
        const std::size_t close = text.find('>', i + 1);
        if (close == std::string::npos) {
            return field;
        }
        // Kept apart from type because a second colon may have nothing after it; the colon is
        // still written back then.
        field.typed = true;
        field.type = text.substr(i + 1, close - i - 1);
        if (field.type.find_first_of("@<") != std::string::npos) {
            return field;  // reaches into another tag, or a kept line end
        }
        i = close;
    }
    if (text[i] != '>') {
        return field;
    }
    const std::size_t valueStart = i + 1;
    const std::size_t room = text.size() - valueStart;
    std::size_t length = 0;
    for (const char c : digits) {
        length = length * 10 + static_cast<std::size_t>(c - '0');
        // Checked after every digit, so length cannot grow past the record's size before the next
        // multiplication.
        if (length > room) {
            return field;  // runs past the record's end
        }
    }
    const std::string value = text.substr(valueStart, length);
    // A "<" suggests the length reaches into the next tag, and an "@" may belong to a kept line
    // end. Neither may be replaced or copied into another record.
    if (value.find_first_of("@<") != std::string::npos) {
        return field;
    }
    field.state = ConfirmationField::State::Present;
    field.start = at;
    field.end = valueStart + length;
    field.name = text.substr(at + 1, name.size());
    field.value = value;
    return field;
}

// N 1, Q 2, R 3, Y 4, absent or empty as N; 0 for a value that is not ranked.
int rankOf(const ConfirmationField& field) {
    switch (field.state) {
        case ConfirmationField::State::Unreadable:
            return 0;
        case ConfirmationField::State::Absent:
            return 1;
        case ConfirmationField::State::Present:
            break;
    }
    if (field.value.empty()) {
        return 1;
    }
    if (field.value.size() != 1) {
        return 0;
    }
    switch (upperOf(field.value[0])) {
        case 'N':
            return 1;
        case 'Q':
            return 2;
        case 'R':
            return 3;
        case 'Y':
            return 4;
        default:
            return 0;
    }
}

// A change to a record's text: `length` bytes at `at` become `text`.
struct Edit {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
};

// What a kept QSO takes from its duplicates (in pairing order): the edits to
// its text, and one change per field written.
struct Taking {
    std::vector<Edit> edits;
    std::vector<ConfirmationChange> changes;
};

struct Giver {
    std::string text;
    std::size_t record = 0;
};

// Compares each status field of the kept QSO with those of its duplicates and takes the highest
// ranked one, with the date from the same duplicate. Places in the returned edits refer to kept as
// passed in; nothing is changed here.
Taking takeConfirmations(const std::string& kept, std::size_t keptRecord,
                         const std::vector<Giver>& givers) {
    Taking taking;
    std::string added;
    for (const ConfirmationPair& pair : kConfirmationPairs) {
        const ConfirmationField status = confirmationField(kept, pair.status);
        const ConfirmationField date = confirmationField(kept, pair.date);
        const int own = rankOf(status);
        if (own == 0 || date.state == ConfirmationField::State::Unreadable) {
            continue;
        }
        const Giver* best = nullptr;
        ConfirmationField bestStatus;
        int bestRank = own;
        for (const Giver& giver : givers) {
            const ConfirmationField theirs = confirmationField(giver.text, pair.status);
            // Strictly greater, so among equal ranks the first in pairing order wins. With N kept
            // and duplicates holding Q, Y and Y, the second duplicate gives the value.
            if (rankOf(theirs) > bestRank) {
                best = &giver;
                bestStatus = theirs;
                bestRank = rankOf(theirs);
            }
        }
        if (best == nullptr) {
            continue;
        }
        // A present field is replaced in place and keeps its spelling and type, with the length
        // recomputed; an absent one is collected in added. Unreadable fields do not reach this
        // point because the pair was skipped above. QSO numbers in the change count from 1, places
        // from 0.
        auto write = [&](const ConfirmationField& field, const char* name,
                         const std::string& value) {
            const std::string length = std::to_string(value.size());
            if (field.state == ConfirmationField::State::Present) {
                taking.edits.push_back({field.start, field.end - field.start,
                                        "<" + field.name + ":" + length +
                                            (field.typed ? ":" + field.type : "") + ">" + value});
            } else {
                added += "<" + std::string(name) + ":" + length + ">" + value;
            }
            taking.changes.push_back({keptRecord + 1, name, field.value, value, best->record + 1});
        };
        write(status, pair.status, bestStatus.value);
        const ConfirmationField theirDate = confirmationField(best->text, pair.date);
        // A date the kept QSO already holds is no change: its bytes stay.
        if (theirDate.state == ConfirmationField::State::Present && !theirDate.value.empty() &&
            !(date.state == ConfirmationField::State::Present && date.value == theirDate.value)) {
            write(date, pair.date, theirDate.value);
        }
    }
    if (!added.empty()) {
        // The last end tag is the one that closed the record. An earlier one can exist when a tag
        // was broken over two lines and joined again. All new fields go in front of it as a single
        // edit.
        const std::size_t eor = toUpper(kept).rfind("<EOR>");
        taking.edits.push_back({eor == std::string::npos ? kept.size() : eor, 0, added});
    }
    return taking;
}

// A record's new-log entry after `edits` to its text (at places in the text
// as read): each kept line end moves with the text around it.
std::string editedEntry(const std::string& text, const std::vector<Piece>& pieces,
                        std::vector<Edit> edits) {
    if (edits.empty()) {
        return newLogEntry(text, pieces);
    }
    struct KeptEnd {
        std::size_t at;  // its "@@"
        std::string lineEnd;
        bool gone = false;
    };
    std::vector<KeptEnd> ends;
    std::size_t at = 0;
    for (const Piece& p : pieces) {
        if (p.lineEnd.empty()) {
            at += p.text.size();
        } else {
            ends.push_back({at, p.lineEnd});
            at += 2;
        }
    }
    // Working from the back keeps the places of the remaining edits valid, since a change of
    // length moves only what comes after it.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    std::string edited = text;
    for (const Edit& edit : edits) {
        edited.replace(edit.at, edit.length, edit.text);
        for (KeptEnd& end : ends) {
            // Line ends behind the edited stretch move by the difference in length. One that
            // overlaps it went with the replaced text and must not be put back; one in front stays
            // where it is.
            if (end.at >= edit.at + edit.length) {
                end.at = end.at + edit.text.size() - edit.length;
            } else if (end.at + 2 > edit.at) {
                end.gone = true;
            }
        }
    }
    std::vector<Piece> rebuilt;
    std::size_t from = 0;
    for (const KeptEnd& end : ends) {
        if (!end.gone) {
            rebuilt.push_back({edited.substr(from, end.at - from), ""});
            rebuilt.push_back({"", end.lineEnd});
            from = end.at + 2;
        }
    }
    // The text after the last line end is a piece too, so the pieces cover the whole edited text.
    rebuilt.push_back({edited.substr(from), ""});
    return newLogEntry(edited, rebuilt);
}

// One search from log to result files, with the state its steps hand to one another. The order in
// run is binding: assemble fills the call lists and record pieces, split relies on both, pairing
// on the repeat file, and markedLog on the marks and edits that pairing leaves. An object is meant
// for a single run, as the lists are not all reset.
class ReferenceRun {
  public:
    ReferenceRun(const std::string& source, std::string seconds, bool noLimit, bool mark,
                 const MatchRule& rule)
        : source_(source),
          seconds_(std::move(seconds)),
          noLimit_(noLimit),
          mark_(mark),
          rule_(rule),
          recordFile_(folderOf(source) + "temp.zvk"),
          repeatFile_(folderOf(source) + "temp1.zvk"),
          newLog_(outputName(source, "_new.adi")),
          pairFile_(outputName(source, "_dupe.adi")),
          syncedFile_(outputName(source, "_dupe_with_change_time.adi")) {}

    Result run() {
        Result result;
        try {
            // Every output name is compared with the log before anything is written, since
            // creating an output empties it. The log may be named temp.zvk itself, or be a link to
            // one of these files.
            for (const std::string* own :
                 {&recordFile_, &repeatFile_, &newLog_, &pairFile_, &syncedFile_}) {
                if (*own == source_ || sameFile(*own, source_)) {
                    fail("The log \"" + source_ + "\" would be overwritten by the file \"" + *own +
                         "\" that the search writes. Rename the log or move it to another " +
                         "folder, then start again.");
                }
            }
            Reader source(source_);
            std::string carried;
            std::string carriedEnd;
            // The header is looked for before the first output is created, so a log without one
            // ends here with no file written.
            if (!headerScan(source, carried, carriedEnd)) {
                result.outcome = Outcome::MissingHeader;
                result.message = "<EOH> not found - no valid ADIF file!";
                return result;
            }
            assemble(source, carried, carriedEnd);
            split();
            pairing();
            // Without marking, the new log is already complete at this point: split and pairing
            // wrote it between them.
            if (mark_) {
                markedLog();
            }
        } catch (const RunFailure& failure) {
            result.outcome = Outcome::Failed;
            // Returning here skips the clean-up below, so temporary files made before the failure
            // remain.
            result.message = failure.message;
            return result;
        }
        if (exists(repeatFile_)) {
            ::unlink(repeatFile_.c_str());
        }
        ::unlink(recordFile_.c_str());
        result.outcome = Outcome::Completed;
        result.duplicates = duplicates_;
        result.changes = changes_;
        result.message = std::to_string(duplicates_) +
                         " duplicates were found.\nDUPE QSOs are saved in " + pairFile_ +
                         " file.\nValid QSOs are saved in " + newLog_ + " file.";
        // The run obeys mark_, not the mark inside rule_, so the copy is given that value before
        // it is described.
        MatchRule options = rule_;
        options.mark = mark_;
        if (!ruleText(options).empty()) {
            result.message += "\nOptions: " + ruleText(options);
        }
        return result;
    }

  private:
    // Finds the header's end in any letter case, but only where the tag stands within one line.
    // Whatever follows on that line from the next "<" is carried into the first record: "<EOH> x
    // <CALL:1>A" carries "<CALL:1>A" and the x is dropped.
    bool headerScan(Reader& source, std::string& carried, std::string& carriedEnd) {
        do {
            std::string end;
            const std::string line = source.read(end);
            const std::size_t tag = toLower(line).find("<eoh>");
            if (tag != std::string::npos) {
                const std::size_t next = line.find('<', tag + 5);
                if (next != std::string::npos) {
                    carried = line.substr(next);
                    carriedEnd = end;
                }
                return true;
            }
        } while (!source.atEnd());
        return false;
    }

    // The record file is created empty first, because appendOnce opens existing files only. Text
    // left without an end tag when the log ends stays in raw_ and is not written, so it is no
    // record.
    void assemble(Reader& source, const std::string& carried, const std::string& carriedEnd) {
        { Writer create(recordFile_); }
        raw_.clear();
        pieces_.clear();
        if (!carried.empty()) {
            takeLine(carried, carriedEnd);
        }
        do {
            std::string end;
            const std::string line = source.read(end);
            takeLine(line, end);
        } while (!source.atEnd());
        source.close();
    }

    // Adds one line to the record under way and finishes a record at each end tag. The tag is
    // sought in the line, not in the joined text, so one broken over two lines ends nothing.
    void takeLine(std::string line, const std::string& end) {
        for (;;) {
            const std::size_t eor = toUpper(line).find("<EOR>");
            if (eor == std::string::npos) {
                break;
            }
            // A record runs on to the next "<" after its end tag, so "A <EOR> x <CALL:1>B" is cut
            // before "<CALL:1>B". With no further "<" the whole line belongs to it.
            std::size_t next = line.find('<', eor + 5);
            if (next == std::string::npos) {
                next = line.size();
            }
            raw_ += line.substr(0, next);
            pieces_.push_back({line.substr(0, next), ""});
            appendOnce(recordFile_, raw_ + "\r\n");
            // Must come before the pieces are stored: census uses the size of recordPieces_ as
            // this record's place when it reports a failure.
            census(raw_);
            // The record's pieces, by its place in the record file.
            recordPieces_.push_back(pieces_);
            raw_.clear();
            pieces_.clear();
            line.erase(0, next);
        }
        // What is left begins the next record (or goes on with the one under
        // way); a value of it open at the line end keeps the line end.
        if (!line.empty()) {
            raw_ += line;
            pieces_.push_back({line, ""});
        }
        // Asked after the rest of the line was added, and for blank lines too, since an empty line
        // inside an open value is part of that value. The last line of a log may have no line end
        // to keep.
        if (!end.empty() && valueOpenAtEnd(pieces_)) {
            raw_ += "@@";
            pieces_.push_back({"", end});
        }
    }

    // Sorts the calls into two lists without overlap. The first sighting puts a call in unique_,
    // the second moves it to repeated_, and later ones change nothing. repeated_ is thus in the
    // order of second sightings, which is also the order of pairing. Records without a call are
    // not counted.
    void census(const std::string& raw) {
        const auto call = placed("CALL length", recordPieces_.size(), nullptr,
                                 [&] { return callOf(toUpper(raw)); });
        if (!call) {
            return;
        }
        if (findIn(repeated_, *call) != std::string::npos) {
            return;
        }
        if (findIn(unique_, *call) != std::string::npos) {
            repeated_.push_back(*call);
            unique_.erase(unique_.begin() + static_cast<std::ptrdiff_t>(findIn(unique_, *call)));
        } else {
            unique_.push_back(*call);
        }
    }

    // Creates the result files with their headers and divides the records by call. It needs the
    // finished census, because a call may occur again in the last record.
    void split() {
        if (exists(repeatFile_)) {
            ::unlink(repeatFile_.c_str());
        }
        if (exists(pairFile_)) {
            ::unlink(pairFile_.c_str());
        }
        // The 24 is the length of the name with its blank, 13 + 1 + 10, so the two have to be
        // changed together.
        const std::string programId = "<PROGRAMID:24>Kermovanthile Velmorasti\r\n";
        Writer repeat(repeatFile_);
        {
            Writer pairs(pairFile_);
            pairs.write(
                "File with duplicates\r\n"
                "The first line is the first QSO, second line is a DUPE QSO.\r\n"
                "The first line is saved in main adi file, too (xxx_new.adi).\r\n" +
                programId + "<EOH>\r\n");
        }
        {
            Writer synced(syncedFile_);
            synced.write(
                "File with duplicates only\r\n"
                "The time of each DUPE QSO is set to time of the first QSO to "
                "synchronize QSLs' statuses in logbook.\r\n" +
                programId + "<EOH>\r\n");
        }
        Writer newLog(newLog_);
        newLog.write((mark_ ? "New log with duplicates marked APP_KERMOVANTHILE_DUPE\r\n"
                            : "New log without duplicates\r\n") +
                     programId + "<EOH>\r\n");
        Reader records(recordFile_);
        std::size_t record = 0;
        do {
            std::string end;
            const std::string line = records.read(end);
            if (line.empty()) {
                continue;  // the read of an empty record file: no record
            }
            const std::string up = toUpper(line);
            const auto call = callOf(up);
            // A QSO without a call, or with one that occurs once, cannot have a duplicate and goes
            // straight to the new log. Without marking it therefore stands ahead of the repeated
            // calls, which pairing appends later. With marking, markedLog writes all records in
            // log order instead.
            if (!call || findIn(unique_, *call) != std::string::npos) {
                if (!mark_) {
                    newLog.write(newLogEntry(line, recordPieces_[record]));
                }
            } else {
                repeat.write(line + "\r\n");
                // Line k of the repeat file is record repeatRecords_[k]. Pairing needs this to
                // find the pieces and to number the QSOs.
                repeatRecords_.push_back(record);
            }
            ++record;
        } while (!records.atEnd());
        records.close();
        newLog.close();
        repeat.close();
    }

    // The whole repeat file, read afresh.
    std::string repeatFileText() {
        const int fd = ::open(repeatFile_.c_str(), O_RDONLY | kOpenFlags);
        if (fd < 0) {
            fileFail("Cannot open", repeatFile_, errno);
        }
        std::string all;
        char block[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0) {
                ::close(fd);
                fileFail("Cannot read", repeatFile_, errno);
            }
            if (got == 0) {
                break;
            }
            all.append(block, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return all;
    }

    struct Entry {
        std::string text;  // as read
        std::string up;
        std::size_t record = 0;  // its place in the record file
    };

    // For each repeated call, collects its QSOs from the repeat file in log order and hands them
    // to scan. duplicates_ starts from zero here.
    void pairing() {
        duplicates_ = 0;
        const std::size_t n = repeated_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& call = repeated_[i];
            std::vector<Entry> work;
            // Every line was written ending in CR LF and holds no CR, LF or
            // 26, so the file splits at each CR LF. The upper-cased copy of
            // the whole file gives each line's upper-cased copy.
            const std::string text = repeatFileText();
            const std::string upper = toUpper(text);
            std::size_t line = 0;
            for (std::size_t at = 0; at < text.size(); ++line) {
                const std::size_t cr = text.find("\r\n", at);
                const std::string_view up = std::string_view(upper).substr(at, cr - at);
                // The search for the tag comes first because callOf gives nullopt without it.
                // Plain equality is enough, as both calls were read from upper-cased text.
                if (up.find("<CALL:") != std::string_view::npos && *callOf(up) == call) {
                    work.push_back(
                        {text.substr(at, cr - at), std::string(up), repeatRecords_[line]});
                }
                at = cr + 2;
            }
            scan(work, call);
        }
    }

    // Times are in days, so the difference is compared with seconds_ times c. One unit is 347 /
    // 30000000 of a day, or 0.99936 seconds: a setting of 60 allows less than 59.9616 seconds, so
    // QSOs 59 seconds apart match and those 60 apart do not. Text that is no integer counts as 0,
    // which lets nothing through, not even equal times, unless noLimit_ is set.
    bool withinWindow(double reference, double candidate) const {
        const long double c = 347.0L / 30000000.0L;
        const std::int32_t units = integerOf(seconds_).value_or(0);
        const long double d =
            static_cast<long double>(candidate) - static_cast<long double>(reference);
        return std::fabs(d) < static_cast<long double>(units) * c || noLimit_;
    }

    // What the rule's compared fields are, in the order a comparison reads
    // them.
    enum class Row { Band, Mode, NormalMode, Submode, Family, Station, Satellite };
    // Band is compared under every rule; the mode level and the two options add the others. A new
    // Row needs its case in rowValue as well, since an unhandled one reads as empty on both sides
    // and would match.
    std::vector<Row> rows() const {
        std::vector<Row> out{Row::Band};
        switch (rule_.mode) {
            case MatchRule::ModeLevel::Exact:
                out.push_back(Row::Mode);
                break;
            case MatchRule::ModeLevel::Submode:
                out.push_back(Row::NormalMode);
                out.push_back(Row::Submode);
                break;
            case MatchRule::ModeLevel::Family:
                out.push_back(Row::Family);
                break;
        }
        if (rule_.station) {
            out.push_back(Row::Station);
        }
        if (rule_.satellite) {
            out.push_back(Row::Satellite);
        }
        return out;
    }

    // One compared field's value, read from the upper-cased record; a failure
    // is placed on the field whose length does not convert.
    static std::string rowValue(const Entry& entry, const std::string& call, Row row) {
        auto text = [&](const char* field, const char* tag) {
            // An absent field reads as empty text, so it equals one of length zero, and two QSOs
            // that both lack a field agree on it.
            return placed(std::string(field) + " length", entry.record, &call,
                          [&] { return plainField(entry.up, tag).value_or(""); });
        };
        switch (row) {
            case Row::Band:
                return text("BAND", "<BAND:");
            case Row::Mode:
                return text("MODE", "<MODE:");
            case Row::NormalMode:
            case Row::Submode:
            case Row::Family: {
                // Both fields are read for each of these rows because normalMode and modeFamily
                // take the pair. A bad SUBMODE length therefore fails the run in a row about the
                // mode too.
                const std::string mode = text("MODE", "<MODE:");
                const std::string submode = text("SUBMODE", "<SUBMODE:");
                return std::string(row == Row::Family       ? modeFamily(mode, submode)
                                   : row == Row::NormalMode ? normalMode(mode, submode).mode
                                                            : normalMode(mode, submode).submode);
            }
            case Row::Station:
                // The presence of the tag decides, not its value: an empty STATION_CALLSIGN is
                // used as it is and OPERATOR is not looked at.
                return entry.up.find("<STATION_CALLSIGN:") != std::string::npos
                           ? text("STATION_CALLSIGN", "<STATION_CALLSIGN:")
                           : text("OPERATOR", "<OPERATOR:");
            case Row::Satellite:
                return text("SAT_NAME", "<SAT_NAME:");
        }
        return {};
    }

    // Row by row, the reference's value first, then the candidate's (the
    // operands of != may be evaluated in either order); the first row that
    // differs ends the comparison.
    bool sameRows(const Entry& reference, const Entry& candidate, const std::string& call) const {
        for (const Row row : rows()) {
            const std::string mine = rowValue(reference, call, row);
            if (mine != rowValue(candidate, call, row)) {
                return false;
            }
        }
        return true;
    }

    // Takes the first entry as reference, removes its duplicates one at a time, then settles the
    // reference and goes on with the next. Every pass of the outer loop removes an entry, so it
    // ends.
    void scan(std::vector<Entry>& work, const std::string& call) {
        std::vector<Giver> givers;  // the duplicates of work[0], in pairing order
        while (!work.empty()) {
            const double referenceTime = qsoTimeOf(work[0].up, call, work[0].record);
            bool restart = false;
            if (work.size() > 1) {
                const std::size_t bound = work.size() - 1;
                for (std::size_t p = 1; p <= bound; ++p) {
                    // The time is read before any other test, so a candidate with an invalid date
                    // ends the run even if its band differs.
                    const double candidateTime = qsoTimeOf(work[p].up, call, work[p].record);
                    if (!withinWindow(referenceTime, candidateTime)) {
                        continue;
                    }
                    if (!sameRows(work[0], work[p], call)) {
                        continue;
                    }
                    appendOnce(pairFile_,
                               "QSO1 " + work[0].text + "\r\nDUPE " + work[p].text + "\r\n");
                    ++duplicates_;
                    appendOnce(syncedFile_, syncedLine(work[0], work[p]));
                    marked_.push_back(work[p].record);
                    givers.push_back({work[p].text, work[p].record});
                    work.erase(work.begin() + static_cast<std::ptrdiff_t>(p));
                    // Entries remaining behind the removed one call for another pass with the same
                    // reference. With A, B, C, D and B and D matching A: B goes and a new pass
                    // starts, C is refused again, D goes from the last place, and A is settled.
                    // Those before the removed entry were already refused.
                    restart = p < work.size();
                    break;
                }
            }
            if (restart) {
                continue;
            }
            if (rule_.keepConfirmations && !givers.empty()) {
                Taking taking = takeConfirmations(work[0].text, work[0].record, givers);
                // Stored before the entry is written below, since entryOf looks the edits up by
                // record; markedLog uses the same map later. All duplicates of the reference are
                // known by now.
                edits_[work[0].record] = std::move(taking.edits);
                changes_.insert(changes_.end(), taking.changes.begin(), taking.changes.end());
            }
            givers.clear();
            if (!mark_) {
                appendOnce(newLog_, entryOf(work[0].text, work[0].record));
            }
            work.erase(work.begin());
        }
    }

    // Every record of the record file in turn, as the new log writes it; a
    // duplicate's entry gets the mark before its last <EOR>.
    void markedLog() {
        Reader records(recordFile_);
        std::size_t record = 0;
        do {
            std::string end;
            const std::string line = records.read(end);
            if (line.empty()) {
                continue;
            }
            std::string entry = entryOf(line, record);
            if (std::find(marked_.begin(), marked_.end(), record) != marked_.end()) {
                // The place comes from the upper-cased copy, which has the same length as the
                // entry. Text behind the end tag stays behind it.
                entry.insert(toUpper(entry).rfind("<EOR>"), "<APP_KERMOVANTHILE_DUPE:1>Y");
            }
            appendOnce(newLog_, entry);
            ++record;
        } while (!records.atEnd());
        records.close();
    }

    // A record's new-log entry, with the confirmations it took.
    std::string entryOf(const std::string& text, std::size_t record) const {
        const auto taken = edits_.find(record);
        return taken == edits_.end() ? newLogEntry(text, recordPieces_[record])
                                     : editedEntry(text, recordPieces_[record], taken->second);
    }

    // Puts the reference's time in front of the duplicate and disables the duplicate's own tag.
    // With reference time 1200, "<CALL:1>A<TIME_ON:4>1205<EOR>" becomes "<TIME_ON:6>120000
    // <CALL:1>A:4>1205<EOR>". The text is taken as it stands in the record file, so kept line ends
    // remain "@@" here.
    static std::string syncedLine(const Entry& reference, const Entry& duplicate) {
        const std::string six =
            (plainField(reference.up, "<TIME_ON:").value_or("") + "0000").substr(0, 6);
        std::string rest = duplicate.text;
        const std::size_t tag = duplicate.up.find("<TIME_ON:");
        if (tag != std::string::npos) {
            // Removes "<TIME_ON" and leaves the colon, length and value as plain text. The place
            // was found in the upper-cased copy, which has the same length.
            rest.erase(tag, 8);
        }
        return "<TIME_ON:6>" + six + " " + rest + "\r\n";
    }

    std::string source_;
    std::string seconds_;
    bool noLimit_;
    bool mark_;
    MatchRule rule_;
    std::string recordFile_, repeatFile_, newLog_, pairFile_, syncedFile_;
    // A call is in at most one of these lists, in upper case.
    std::vector<std::string> unique_, repeated_;
    // The record under way as one text, with "@@" for each kept line end.
    std::string raw_;
    // The same record cut into pieces. Both are extended and cleared together, or the places in
    // newLogEntry would not fit the text.
    std::vector<Piece> pieces_;
    std::vector<std::vector<Piece>> recordPieces_;    // per record, in record-file order
    std::vector<std::size_t> repeatRecords_;          // per repeat-file line, its record
    std::vector<std::size_t> marked_;                 // the duplicates' records
    std::map<std::size_t, std::vector<Edit>> edits_;  // per kept record, its confirmations
    std::vector<ConfirmationChange> changes_;
    std::int32_t duplicates_ = 0;
};

}  // namespace

// Each call works with a run of its own, so nothing carries over between searches. A RunFailure
// does not leave run; the caller sees it in the Result's outcome and message.
Result runReference(const std::string& sourcePath, std::string secondsText, bool noLimit, bool mark,
                    const MatchRule& rule) {
    ReferenceRun run(sourcePath, std::move(secondsText), noLimit, mark, rule);
    return run.run();
}

}  // namespace kmv::reference
