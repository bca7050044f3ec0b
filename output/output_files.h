// Names, headers and line forms of the three files a run leaves beside the log.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "adif/confirmations.h"
#include "adif/line_end.h"

namespace kmv {

class OutFile;

namespace suffix {
inline constexpr std::string_view kNewLog = "_new.adi";
inline constexpr std::string_view kPairs = "_dupe.adi";
inline constexpr std::string_view kTimeSynced = "_dupe_with_change_time.adi";
inline constexpr std::string_view kReport = "_report.html";
}  // namespace suffix

inline constexpr std::string_view kProgramIdLine = "<PROGRAMID:24>Kermovanthile Velmorasti";

// The field that marks a duplicate in a new log that keeps every QSO.
inline constexpr std::string_view kDupeMarkField = "<APP_KERMOVANTHILE_DUPE:1>Y";

// How a path splits into folder and file name. POSIX: only "/" separates
// folders. Windows: "\" and "/" both do, and a drive's ":" ends the folder
// part too ("C:contest.adi" is contest.adi in drive C's current folder).
enum class PathRules { Posix, Windows };
#ifdef _WIN32
inline constexpr PathRules kHostPathRules = PathRules::Windows;
#else
inline constexpr PathRules kHostPathRules = PathRules::Posix;
#endif

// The source path with its extension (after the last "." of the file name)
// replaced by the suffix.
std::string outputName(std::string_view sourcePath, std::string_view suffix,
                       PathRules rules = kHostPathRules);

// The folder part of a path, up to and including its last separator (may be
// empty: the current folder).
std::string_view folderOf(std::string_view path, PathRules rules = kHostPathRules);
std::string recordFilePath(std::string_view sourcePath,
                           PathRules rules = kHostPathRules);  // temp.zvk
std::string repeatFilePath(std::string_view sourcePath,
                           PathRules rules = kHostPathRules);  // temp1.zvk

void writeNewLogHeader(OutFile& file);
void writePairHeader(OutFile& file);
void writeTimeSyncedHeader(OutFile& file);

// A record for the new log, then CR LF: each line end kept in a value given
// in `lineEnds` goes back as it was, every other "@@" becomes CR LF. The
// record's bytes that `edits` (in text order) replace are written as edited.
void writeNewLogEntry(OutFile& file, std::string_view record, KeptLineEndList lineEnds = {},
                      std::span<const RecordEdit> edits = {});
// The same with kDupeMarkField just before the record's last "<EOR>" (any
// case; at the end when it has none).
void writeMarkedNewLogEntry(OutFile& file, std::string_view record, KeptLineEndList lineEnds = {});
// "QSO1 " reference, then "DUPE " duplicate, each on its own line.
void writePair(OutFile& file, std::string_view reference, std::string_view duplicate);
// "<TIME_ON:6>", six characters of the reference's start time, a blank, then
// the duplicate with its first "<TIME_ON" (any case) cut to plain text.
void writeTimeSynced(OutFile& file, std::string_view referenceTimeOn, std::string_view duplicate);

}  // namespace kmv
