// The ADIF modes and submodes, and the two coarser readings of a QSO's mode
// that the search can compare instead of MODE alone: the mode with its
// submode, old and misplaced spellings resolved, and the mode's family.
//
// Every function here takes values already upper-cased (as the field rules
// give them) and compares them byte for byte; none allocates. A returned view
// points either into the static tables or into the arguments, so it lives as
// long as they do.
#pragma once

#include <span>
#include <string_view>

namespace kmv {

// A mode of the enumeration; import-only modes are old spellings that a log
// may still hold but that stand for a mode and submode of the table.
struct ModeEntry {
    std::string_view name;
    bool importOnly = false;
};

// A submode and the one mode it belongs to.
struct SubmodeEntry {
    std::string_view name;
    std::string_view mode;
};

// The tables, each sorted by name in byte order, no name twice.
std::span<const ModeEntry> modeTable();
std::span<const SubmodeEntry> submodeTable();

// The table's entries for a name, or nullptr.
const ModeEntry* findMode(std::string_view name);
const SubmodeEntry* findSubmode(std::string_view name);

// A QSO's mode and submode, the submode empty when there is none.
struct ModeKey {
    std::string_view mode;
    std::string_view submode;

    bool operator==(const ModeKey&) const = default;
};

// MODE and SUBMODE as one reading, so that the spellings of one QSO's mode
// agree:
// - A SUBMODE that repeats MODE says nothing more: it reads as none
//   (FT8/FT8 is FT8).
// - A MODE that is no mode of the table but a submode name, whether the table
//   keeps it as an import-only mode (PSK31, JT65A) or not (USB, FT4), reads
//   as that submode under its mode: PSK/PSK31, SSB/USB, MFSK/FT4. The MODE
//   names the submode itself, so a SUBMODE written beside it is set aside,
//   even one that disagrees (USB/LSB is SSB/USB).
// - An empty MODE with a SUBMODE of the table reads as that submode under its
//   mode (an FT4 logged without its MODE is still FT4).
// - Anything else is kept as written: a mode of the table with any SUBMODE,
//   even one of another mode (SSB/FT4 stays SSB/FT4: which field is wrong is
//   not ours to guess), and a MODE the table does not know.
ModeKey normalMode(std::string_view mode, std::string_view submode);

// The family of the mode that normalMode reads, as the DXCC mode groups are
// commonly drawn: "CW"; "PHONE" for SSB, AM, FM and DIGITALVOICE; "IMAGE" for
// SSTV, FAX and ATV; "DATA" for every other mode of the table. A mode the
// table does not know is its own family (the empty MODE included), so two
// such QSOs are of one family only when their modes agree. The submode never
// changes the family.
std::string_view modeFamily(std::string_view mode, std::string_view submode);

}  // namespace kmv
