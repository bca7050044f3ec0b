/*
 * Gives tests scratch folders, byte-exact file access and builders for ADIF text and timestamps. A
 * TempDir owns its folder from constructor to destructor, so paths obtained from it are usable
 * only while it lives. File helpers throw when an open or checked write fails, while folder
 * cleanup ignores errors.
 */
#include "support/test_util.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>

#include "platform/native.h"
#else
#include <cerrno>
#include <cstring>
#endif

namespace kmv::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once; the atomic counter separates folders
    // within one program, even across threads.
    path_ = std::filesystem::temp_directory_path() /
            ("kmv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left a folder here, and list() must start
    // empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away rights on the folder, which could block its removal. The
    // error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    // Resumes after the whole match, so "aa" is found twice in "aaaa"; `what` must not be empty.
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps CR LF intact on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string missingFileReason() {
#ifdef _WIN32
    return native::describe(ERROR_FILE_NOT_FOUND);
#else
    return std::strerror(ENOENT);
#endif
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string atSignsAsCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Pairs are taken left to right: "@@@" becomes CR LF and "@". At the last character
        // compare sees just one, so a lone "@" stays.
        if (text.compare(i, 2, "@@") == 0) {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string adifLog(const std::vector<std::string>& lines) {
    return kHeader + crlf(lines);
}

Stamp stampIn2024(long seconds) {
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long day = seconds / 86400;
    int month = 0;
    // Day 60 loses 31, then 29, leaving day 0 of month 2: "20240301".
    while (day >= monthDays[month]) {
        day -= monthDays[month++];
    }
    const long s = seconds % 86400;
    char date[40];
    char time[40];
    std::snprintf(date, sizeof date, "2024%02d%02ld", month + 1, day + 1);
    std::snprintf(time, sizeof time, "%02ld%02ld%02ld", s / 3600, s / 60 % 60, s % 60);
    return {date, time};
}

}  // namespace kmv::test
