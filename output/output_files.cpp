#include "output/output_files.h"

#include <algorithm>
#include <cstring>

#include "adif/fields.h"
#include "platform/files.h"

namespace kmv {

namespace {

// The characters that end a path's folder part.
std::string_view separators(PathRules rules) {
    return rules == PathRules::Windows ? std::string_view("\\/:") : std::string_view("/");
}

}  // namespace

std::string outputName(std::string_view sourcePath, std::string_view suffix, PathRules rules) {
    // The extension is what follows the last "." of the file name, if any.
    const std::size_t name = folderOf(sourcePath, rules).size();
    const std::size_t dot = sourcePath.rfind('.');
    std::string out(sourcePath.substr(
        0, dot != std::string_view::npos && dot >= name ? dot : sourcePath.size()));
    out.append(suffix);
    return out;
}

std::string_view folderOf(std::string_view path, PathRules rules) {
    const std::size_t slash = path.find_last_of(separators(rules));
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string recordFilePath(std::string_view sourcePath, PathRules rules) {
    return std::string(folderOf(sourcePath, rules)) + "temp.zvk";
}

std::string repeatFilePath(std::string_view sourcePath, PathRules rules) {
    return std::string(folderOf(sourcePath, rules)) + "temp1.zvk";
}

namespace {

void writeLine(OutFile& file, std::string_view text) {
    file.write(text);
    file.write("\r\n");
}

// The log's own text: "@@" becomes CR LF, left to right without overlap, so
// that "@@@" gives CR LF then "@".
void writeAtSignsAsLineEnds(OutFile& file, std::string_view text) {
    for (;;) {
        const std::size_t at = text.find("@@");
        if (at == std::string_view::npos) {
            break;
        }
        file.write(text.substr(0, at));
        file.write("\r\n");
        text.remove_prefix(at + 2);
    }
    file.write(text);
}

}  // namespace

void writeNewLogHeader(OutFile& file) {
    writeLine(file, "New log without duplicates");
    writeLine(file, kProgramIdLine);
    writeLine(file, "<EOH>");
}

void writePairHeader(OutFile& file) {
    writeLine(file, "File with duplicates");
    writeLine(file, "The first line is the first QSO, second line is a DUPE QSO.");
    writeLine(file, "The first line is saved in main adi file, too (xxx_new.adi).");
    writeLine(file, kProgramIdLine);
    writeLine(file, "<EOH>");
}

void writeTimeSyncedHeader(OutFile& file) {
    writeLine(file, "File with duplicates only");
    writeLine(file,
              "The time of each DUPE QSO is set to time of the first QSO to synchronize QSLs' "
              "statuses in logbook.");
    writeLine(file, kProgramIdLine);
    writeLine(file, "<EOH>");
}

namespace {

// Each edit's bytes replace the record's at its place, in text order. An
// edit spans no "@@" and no kept line end, and never splits one.
void writeEntry(OutFile& file, std::string_view record, KeptLineEndList lineEnds,
                std::span<const RecordEdit> edits) {
    std::size_t next = 0;  // the first edit not yet written
    auto writeText = [&](std::size_t from, std::size_t to) {
        const bool last = to == record.size();
        while (next < edits.size() && (edits[next].at < to || (last && edits[next].at == to))) {
            const RecordEdit& edit = edits[next++];
            writeAtSignsAsLineEnds(file, record.substr(from, edit.at - from));
            file.write(edit.text);
            from = edit.at + edit.length;
        }
        writeAtSignsAsLineEnds(file, record.substr(from, to - from));
    };
    // The text between two kept line ends is the log's own: an "@" on one side
    // never pairs with one on the other. A line end that does not stand where
    // it was kept (the text no longer holds "@@" there) is left to the text.
    std::size_t from = 0;
    lineEnds.forEach([&](const KeptLineEnd& kept) {
        if (kept.at < from || kept.at > record.size() || record.size() - kept.at < 2 ||
            record.compare(kept.at, 2, "@@") != 0) {
            return;
        }
        writeText(from, kept.at);
        file.write(textOf(kept.end));
        from = kept.at + 2;
    });
    writeText(from, record.size());
    file.write("\r\n");
}

}  // namespace

void writeNewLogEntry(OutFile& file, std::string_view record, KeptLineEndList lineEnds,
                      std::span<const RecordEdit> edits) {
    writeEntry(file, record, lineEnds, edits);
}

void writeMarkedNewLogEntry(OutFile& file, std::string_view record, KeptLineEndList lineEnds) {
    const RecordEdit mark{lastEndOfRecord(record), 0, std::string(kDupeMarkField)};
    writeEntry(file, record, lineEnds, std::span<const RecordEdit>(&mark, 1));
}

void writePair(OutFile& file, std::string_view reference, std::string_view duplicate) {
    file.write("QSO1 ");
    writeLine(file, reference);
    file.write("DUPE ");
    writeLine(file, duplicate);
}

void writeTimeSynced(OutFile& file, std::string_view referenceTimeOn, std::string_view duplicate) {
    char six[6] = {'0', '0', '0', '0', '0', '0'};
    std::memcpy(six, referenceTimeOn.data(),
                referenceTimeOn.size() < 6 ? referenceTimeOn.size() : 6);
    file.write("<TIME_ON:6>");
    file.write(std::string_view(six, 6));
    file.write(" ");
    const std::size_t tag = findNoCase(duplicate, "<TIME_ON:");
    if (tag == std::string_view::npos) {
        writeLine(file, duplicate);
        return;
    }
    file.write(duplicate.substr(0, tag));
    writeLine(file, duplicate.substr(tag + 8));
}

}  // namespace kmv
