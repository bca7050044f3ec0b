/*
 * Resolves the mode and submode written in a log to one normal pair, and to a family such as PHONE
 * or DATA. Two sorted tables are the source. From them the compiler derives each mode's family,
 * each submode's parent and one hash index over all the names, and it stops the build when the
 * tables do not fit together. At run time names are found through lookUp(), and read() takes the
 * decisions that normalMode() and modeFamily() share. Names are compared byte for byte, so "ssb"
 * is not found where "SSB" is.
 */
#include "adif/modes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kmv {
namespace {

// ADIF 3.1.6, Mode and Submode enumerations. The submodes are those that the
// Mode enumeration lists under each mode.
constexpr std::array kModes{
    ModeEntry{"AM", false},           ModeEntry{"AMTORFEC", true},  ModeEntry{"ARDOP", false},
    ModeEntry{"ASCI", true},          ModeEntry{"ATV", false},      ModeEntry{"C4FM", true},
    ModeEntry{"CHIP", false},         ModeEntry{"CHIP128", true},   ModeEntry{"CHIP64", true},
    ModeEntry{"CLO", false},          ModeEntry{"CONTESTI", false}, ModeEntry{"CW", false},
    ModeEntry{"DIGITALVOICE", false}, ModeEntry{"DOMINO", false},   ModeEntry{"DOMINOF", true},
    ModeEntry{"DSTAR", true},         ModeEntry{"DYNAMIC", false},  ModeEntry{"FAX", false},
    ModeEntry{"FM", false},           ModeEntry{"FMHELL", true},    ModeEntry{"FSK", false},
    ModeEntry{"FSK31", true},         ModeEntry{"FSK441", false},   ModeEntry{"FT8", false},
    ModeEntry{"GTOR", true},          ModeEntry{"HELL", false},     ModeEntry{"HELL80", true},
    ModeEntry{"HFSK", true},          ModeEntry{"ISCAT", false},    ModeEntry{"JT4", false},
    ModeEntry{"JT44", false},         ModeEntry{"JT4A", true},      ModeEntry{"JT4B", true},
    ModeEntry{"JT4C", true},          ModeEntry{"JT4D", true},      ModeEntry{"JT4E", true},
    ModeEntry{"JT4F", true},          ModeEntry{"JT4G", true},      ModeEntry{"JT65", false},
    ModeEntry{"JT65A", true},         ModeEntry{"JT65B", true},     ModeEntry{"JT65C", true},
    ModeEntry{"JT6M", false},         ModeEntry{"JT9", false},      ModeEntry{"MFSK", false},
    ModeEntry{"MFSK16", true},        ModeEntry{"MFSK8", true},     ModeEntry{"MSK144", false},
    ModeEntry{"MT63", false},         ModeEntry{"MTONE", false},    ModeEntry{"OLIVIA", false},
    ModeEntry{"OPERA", false},        ModeEntry{"PAC", false},      ModeEntry{"PAC2", true},
    ModeEntry{"PAC3", true},          ModeEntry{"PAX", false},      ModeEntry{"PAX2", true},
    ModeEntry{"PCW", true},           ModeEntry{"PKT", false},      ModeEntry{"PSK", false},
    ModeEntry{"PSK10", true},         ModeEntry{"PSK125", true},    ModeEntry{"PSK2K", false},
    ModeEntry{"PSK31", true},         ModeEntry{"PSK63", true},     ModeEntry{"PSK63F", true},
    ModeEntry{"PSKAM10", true},       ModeEntry{"PSKAM31", true},   ModeEntry{"PSKAM50", true},
    ModeEntry{"PSKFEC31", true},      ModeEntry{"PSKHELL", true},   ModeEntry{"Q15", false},
    ModeEntry{"QPSK125", true},       ModeEntry{"QPSK31", true},    ModeEntry{"QPSK63", true},
    ModeEntry{"QRA64", false},        ModeEntry{"ROS", false},      ModeEntry{"RTTY", false},
    ModeEntry{"RTTYM", false},        ModeEntry{"SSB", false},      ModeEntry{"SSTV", false},
    ModeEntry{"T10", false},          ModeEntry{"THOR", false},     ModeEntry{"THRB", false},
    ModeEntry{"THRBX", true},         ModeEntry{"TOR", false},      ModeEntry{"V4", false},
    ModeEntry{"VOI", false},          ModeEntry{"WINMOR", false},   ModeEntry{"WSPR", false},
};

// A new submode goes in at its place in byte order and under a mode that kModes lists, or the
// build stops. A name that stands in both tables, such as C4FM, is how read() gets from an
// import-only mode to the pair that takes its place.
constexpr std::array kSubmodes{
    SubmodeEntry{"8PSK1000", "PSK"},
    SubmodeEntry{"8PSK1000F", "PSK"},
    SubmodeEntry{"8PSK1200F", "PSK"},
    SubmodeEntry{"8PSK125", "PSK"},
    SubmodeEntry{"8PSK125F", "PSK"},
    SubmodeEntry{"8PSK125FL", "PSK"},
    SubmodeEntry{"8PSK250", "PSK"},
    SubmodeEntry{"8PSK250F", "PSK"},
    SubmodeEntry{"8PSK250FL", "PSK"},
    SubmodeEntry{"8PSK500", "PSK"},
    SubmodeEntry{"8PSK500F", "PSK"},
    SubmodeEntry{"AMTORFEC", "TOR"},
    SubmodeEntry{"ASCI", "RTTY"},
    SubmodeEntry{"C4FM", "DIGITALVOICE"},
    SubmodeEntry{"CHIP128", "CHIP"},
    SubmodeEntry{"CHIP64", "CHIP"},
    SubmodeEntry{"DMR", "DIGITALVOICE"},
    SubmodeEntry{"DOM-M", "DOMINO"},
    SubmodeEntry{"DOM11", "DOMINO"},
    SubmodeEntry{"DOM16", "DOMINO"},
    SubmodeEntry{"DOM22", "DOMINO"},
    SubmodeEntry{"DOM4", "DOMINO"},
    SubmodeEntry{"DOM44", "DOMINO"},
    SubmodeEntry{"DOM5", "DOMINO"},
    SubmodeEntry{"DOM8", "DOMINO"},
    SubmodeEntry{"DOM88", "DOMINO"},
    SubmodeEntry{"DOMINOEX", "DOMINO"},
    SubmodeEntry{"DOMINOF", "DOMINO"},
    SubmodeEntry{"DSTAR", "DIGITALVOICE"},
    SubmodeEntry{"FMHELL", "HELL"},
    SubmodeEntry{"FREEDV", "DIGITALVOICE"},
    SubmodeEntry{"FSK31", "PSK"},
    SubmodeEntry{"FSKH105", "HELL"},
    SubmodeEntry{"FSKH245", "HELL"},
    SubmodeEntry{"FSKHELL", "HELL"},
    SubmodeEntry{"FSQCALL", "MFSK"},
    SubmodeEntry{"FST4", "MFSK"},
    SubmodeEntry{"FST4W", "MFSK"},
    SubmodeEntry{"FT4", "MFSK"},
    SubmodeEntry{"GTOR", "TOR"},
    SubmodeEntry{"HELL80", "HELL"},
    SubmodeEntry{"HELLX5", "HELL"},
    SubmodeEntry{"HELLX9", "HELL"},
    SubmodeEntry{"HFSK", "HELL"},
    SubmodeEntry{"ISCAT-A", "ISCAT"},
    SubmodeEntry{"ISCAT-B", "ISCAT"},
    SubmodeEntry{"JS8", "MFSK"},
    SubmodeEntry{"JT4A", "JT4"},
    SubmodeEntry{"JT4B", "JT4"},
    SubmodeEntry{"JT4C", "JT4"},
    SubmodeEntry{"JT4D", "JT4"},
    SubmodeEntry{"JT4E", "JT4"},
    SubmodeEntry{"JT4F", "JT4"},
    SubmodeEntry{"JT4G", "JT4"},
    SubmodeEntry{"JT65A", "JT65"},
    SubmodeEntry{"JT65B", "JT65"},
    SubmodeEntry{"JT65B2", "JT65"},
    SubmodeEntry{"JT65C", "JT65"},
    SubmodeEntry{"JT65C2", "JT65"},
    SubmodeEntry{"JT9-1", "JT9"},
    SubmodeEntry{"JT9-10", "JT9"},
    SubmodeEntry{"JT9-2", "JT9"},
    SubmodeEntry{"JT9-30", "JT9"},
    SubmodeEntry{"JT9-5", "JT9"},
    SubmodeEntry{"JT9A", "JT9"},
    SubmodeEntry{"JT9B", "JT9"},
    SubmodeEntry{"JT9C", "JT9"},
    SubmodeEntry{"JT9D", "JT9"},
    SubmodeEntry{"JT9E", "JT9"},
    SubmodeEntry{"JT9E FAST", "JT9"},
    SubmodeEntry{"JT9F", "JT9"},
    SubmodeEntry{"JT9F FAST", "JT9"},
    SubmodeEntry{"JT9G", "JT9"},
    SubmodeEntry{"JT9G FAST", "JT9"},
    SubmodeEntry{"JT9H", "JT9"},
    SubmodeEntry{"JT9H FAST", "JT9"},
    SubmodeEntry{"JTMS", "MFSK"},
    SubmodeEntry{"LSB", "SSB"},
    SubmodeEntry{"M17", "DIGITALVOICE"},
    SubmodeEntry{"MFSK11", "MFSK"},
    SubmodeEntry{"MFSK128", "MFSK"},
    SubmodeEntry{"MFSK128L", "MFSK"},
    SubmodeEntry{"MFSK16", "MFSK"},
    SubmodeEntry{"MFSK22", "MFSK"},
    SubmodeEntry{"MFSK31", "MFSK"},
    SubmodeEntry{"MFSK32", "MFSK"},
    SubmodeEntry{"MFSK4", "MFSK"},
    SubmodeEntry{"MFSK64", "MFSK"},
    SubmodeEntry{"MFSK64L", "MFSK"},
    SubmodeEntry{"MFSK8", "MFSK"},
    SubmodeEntry{"NAVTEX", "TOR"},
    SubmodeEntry{"OLIVIA 16/1000", "OLIVIA"},
    SubmodeEntry{"OLIVIA 16/500", "OLIVIA"},
    SubmodeEntry{"OLIVIA 32/1000", "OLIVIA"},
    SubmodeEntry{"OLIVIA 4/125", "OLIVIA"},
    SubmodeEntry{"OLIVIA 4/250", "OLIVIA"},
    SubmodeEntry{"OLIVIA 8/250", "OLIVIA"},
    SubmodeEntry{"OLIVIA 8/500", "OLIVIA"},
    SubmodeEntry{"OPERA-BEACON", "OPERA"},
    SubmodeEntry{"OPERA-QSO", "OPERA"},
    SubmodeEntry{"PAC2", "PAC"},
    SubmodeEntry{"PAC3", "PAC"},
    SubmodeEntry{"PAC4", "PAC"},
    SubmodeEntry{"PAX2", "PAX"},
    SubmodeEntry{"PCW", "CW"},
    SubmodeEntry{"PSK10", "PSK"},
    SubmodeEntry{"PSK1000", "PSK"},
    SubmodeEntry{"PSK1000C2", "PSK"},
    SubmodeEntry{"PSK1000R", "PSK"},
    SubmodeEntry{"PSK1000RC2", "PSK"},
    SubmodeEntry{"PSK125", "PSK"},
    SubmodeEntry{"PSK125C12", "PSK"},
    SubmodeEntry{"PSK125R", "PSK"},
    SubmodeEntry{"PSK125RC10", "PSK"},
    SubmodeEntry{"PSK125RC12", "PSK"},
    SubmodeEntry{"PSK125RC16", "PSK"},
    SubmodeEntry{"PSK125RC4", "PSK"},
    SubmodeEntry{"PSK125RC5", "PSK"},
    SubmodeEntry{"PSK250", "PSK"},
    SubmodeEntry{"PSK250C6", "PSK"},
    SubmodeEntry{"PSK250R", "PSK"},
    SubmodeEntry{"PSK250RC2", "PSK"},
    SubmodeEntry{"PSK250RC3", "PSK"},
    SubmodeEntry{"PSK250RC5", "PSK"},
    SubmodeEntry{"PSK250RC6", "PSK"},
    SubmodeEntry{"PSK250RC7", "PSK"},
    SubmodeEntry{"PSK31", "PSK"},
    SubmodeEntry{"PSK500", "PSK"},
    SubmodeEntry{"PSK500C2", "PSK"},
    SubmodeEntry{"PSK500C4", "PSK"},
    SubmodeEntry{"PSK500R", "PSK"},
    SubmodeEntry{"PSK500RC2", "PSK"},
    SubmodeEntry{"PSK500RC3", "PSK"},
    SubmodeEntry{"PSK500RC4", "PSK"},
    SubmodeEntry{"PSK63", "PSK"},
    SubmodeEntry{"PSK63F", "PSK"},
    SubmodeEntry{"PSK63RC10", "PSK"},
    SubmodeEntry{"PSK63RC20", "PSK"},
    SubmodeEntry{"PSK63RC32", "PSK"},
    SubmodeEntry{"PSK63RC4", "PSK"},
    SubmodeEntry{"PSK63RC5", "PSK"},
    SubmodeEntry{"PSK800C2", "PSK"},
    SubmodeEntry{"PSK800RC2", "PSK"},
    SubmodeEntry{"PSKAM10", "PSK"},
    SubmodeEntry{"PSKAM31", "PSK"},
    SubmodeEntry{"PSKAM50", "PSK"},
    SubmodeEntry{"PSKFEC31", "PSK"},
    SubmodeEntry{"PSKHELL", "HELL"},
    SubmodeEntry{"Q65", "MFSK"},
    SubmodeEntry{"QPSK125", "PSK"},
    SubmodeEntry{"QPSK250", "PSK"},
    SubmodeEntry{"QPSK31", "PSK"},
    SubmodeEntry{"QPSK500", "PSK"},
    SubmodeEntry{"QPSK63", "PSK"},
    SubmodeEntry{"QRA64A", "QRA64"},
    SubmodeEntry{"QRA64B", "QRA64"},
    SubmodeEntry{"QRA64C", "QRA64"},
    SubmodeEntry{"QRA64D", "QRA64"},
    SubmodeEntry{"QRA64E", "QRA64"},
    SubmodeEntry{"ROS-EME", "ROS"},
    SubmodeEntry{"ROS-HF", "ROS"},
    SubmodeEntry{"ROS-MF", "ROS"},
    SubmodeEntry{"SCAMP_FAST", "FSK"},
    SubmodeEntry{"SCAMP_OO", "MTONE"},
    SubmodeEntry{"SCAMP_OO_SLW", "MTONE"},
    SubmodeEntry{"SCAMP_SLOW", "FSK"},
    SubmodeEntry{"SCAMP_VSLOW", "FSK"},
    SubmodeEntry{"SIM31", "PSK"},
    SubmodeEntry{"SITORB", "TOR"},
    SubmodeEntry{"SLOWHELL", "HELL"},
    SubmodeEntry{"THOR-M", "THOR"},
    SubmodeEntry{"THOR100", "THOR"},
    SubmodeEntry{"THOR11", "THOR"},
    SubmodeEntry{"THOR16", "THOR"},
    SubmodeEntry{"THOR22", "THOR"},
    SubmodeEntry{"THOR25X4", "THOR"},
    SubmodeEntry{"THOR4", "THOR"},
    SubmodeEntry{"THOR5", "THOR"},
    SubmodeEntry{"THOR50X1", "THOR"},
    SubmodeEntry{"THOR50X2", "THOR"},
    SubmodeEntry{"THOR8", "THOR"},
    SubmodeEntry{"THRBX", "THRB"},
    SubmodeEntry{"THRBX1", "THRB"},
    SubmodeEntry{"THRBX2", "THRB"},
    SubmodeEntry{"THRBX4", "THRB"},
    SubmodeEntry{"THROB1", "THRB"},
    SubmodeEntry{"THROB2", "THRB"},
    SubmodeEntry{"THROB4", "THRB"},
    SubmodeEntry{"USB", "SSB"},
    SubmodeEntry{"VARA FM 1200", "DYNAMIC"},
    SubmodeEntry{"VARA FM 9600", "DYNAMIC"},
    SubmodeEntry{"VARA HF", "DYNAMIC"},
    SubmodeEntry{"VARA SATELLITE", "DYNAMIC"},
};

// Each name once: the index below keeps one place per name.
constexpr bool strictlyAscending(const auto& table) {
    // Searches for two neighbours in the wrong order; because of >= equal names count as wrong
    // too. The order is that of the bytes: "DOM-M" stands before "DOM11" since '-' is 45 and '1'
    // is 49, and "JT9E" stands before "JT9E FAST" because a name comes before a longer one that
    // begins with it.
    return std::ranges::adjacent_find(
               table, [](const auto& a, const auto& b) { return a.name >= b.name; }) == table.end();
}
static_assert(strictlyAscending(kModes));
static_assert(strictlyAscending(kSubmodes));

// The mode groups other than DATA.
struct FamilyEntry {
    std::string_view mode;
    std::string_view family;
};
// Only modes outside DATA need a line here, as kModeFamily gives DATA to the rest. PCW needs none
// either: read() turns it into CW with submode PCW, and the family is then looked up for CW.
constexpr std::array kFamilies{
    FamilyEntry{"AM", "PHONE"},           FamilyEntry{"ATV", "IMAGE"},  FamilyEntry{"CW", "CW"},
    FamilyEntry{"DIGITALVOICE", "PHONE"}, FamilyEntry{"FAX", "IMAGE"},  FamilyEntry{"FM", "PHONE"},
    FamilyEntry{"SSB", "PHONE"},          FamilyEntry{"SSTV", "IMAGE"},
};

// Import-only modes are refused along with unknown ones. read() resolves them to their parent
// mode, so a family given to one of them would have no effect.
static_assert(std::ranges::all_of(kFamilies,
                                  [](const FamilyEntry& group) {
                                      return std::ranges::any_of(kModes, [&](const ModeEntry& m) {
                                          return m.name == group.mode && !m.importOnly;
                                      });
                                  }),
              "a family for a mode the table lacks");

// Each mode's family, by its place in kModes.
constexpr auto kModeFamily = [] {
    std::array<std::string_view, kModes.size()> family{};
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        // Set first and overwritten on a match: ATV at place 4 becomes IMAGE, while ARDOP at place
        // 2 matches no group and stays DATA.
        family[i] = "DATA";
        for (const FamilyEntry& group : kFamilies) {
            if (group.mode == kModes[i].name) {
                family[i] = group.family;
            }
        }
    }
    return family;
}();

// Each submode's mode, by their places in the tables.
constexpr auto kParent = [] {
    std::array<std::int16_t, kSubmodes.size()> parent{};
    for (std::size_t i = 0; i < kSubmodes.size(); ++i) {
        // Stays -1 when no mode matches, which the check below turns into a build error. For C4FM,
        // submode 13, the loop finds DIGITALVOICE and stores 12.
        parent[i] = -1;
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            if (kModes[m].name == kSubmodes[i].mode) {
                parent[i] = static_cast<std::int16_t>(m);
            }
        }
    }
    return parent;
}();
// Because of this check underParent() can use a parent as an index into kModes without testing it.
static_assert(std::ranges::none_of(kParent, [](std::int16_t m) { return m < 0; }),
              "a submode under a mode the table lacks");

// A name of either table and its places in them (-1: not there). Modes and
// submodes share names only through the import-only modes.
struct NameSlot {
    std::string_view name;
    // Both places are set for a name in both tables: C4FM has mode 5 and submode 13. USB has only
    // a submode, and FT8 only a mode.
    std::int16_t mode = -1;
    std::int16_t submode = -1;
};

// Used by the compiler to build kIndex and at run time by lookUp(); both must start from the same
// slot, so a change here has to serve both. "AM", for example, hashes to slot 275 of 512.
constexpr std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) {
        // The cast gives bytes above 127 the same value whether char is signed or not. The product
        // wraps at 32 bits, which is well defined for an unsigned type.
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// Every name of both tables at its hash, or the next free slot after it.
// This runs for every QSO: kmv_modes_bench measures some 9 ns a QSO over the
// generated logs' modes, where a search by halves of the sorted tables took 33.
constexpr std::size_t kSlots = 512;  // a power of two, about half full
// Some slots must stay free, because a free slot is what ends the search for an unknown name. With
// 512 slots up to 341 names pass, as 3 * 341 / 2 is 511, while 342 would give 513. A name in both
// tables counts twice here though it takes one slot, so the real load is lower.
static_assert(kSlots >= 3 * (kModes.size() + kSubmodes.size()) / 2);

// Built by the compiler from the two tables, so there is no set-up at start and nothing to guard
// between threads.
constexpr auto kIndex = [] {
    std::array<NameSlot, kSlots> slots{};
    // Set in full: GCC 12 leaves the members' defaults out of this array.
    for (NameSlot& slot : slots) {
        slot = {{}, -1, -1};
    }
    auto place = [&](std::string_view name) -> NameSlot& {
        // Goes from the name's own slot to the first one that is free or already holds the name,
        // and from slot 511 on to slot 0.
        for (std::size_t at = nameHash(name) % kSlots;; at = (at + 1) % kSlots) {
            if (slots[at].name.empty() || slots[at].name == name) {
                slots[at].name = name;
                return slots[at];
            }
        }
    };
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        place(kModes[i].name).mode = static_cast<std::int16_t>(i);
    }
    for (std::size_t i = 0; i < kSubmodes.size(); ++i) {
        // A name that the first loop placed gets its submode in the same slot, so one search
        // answers for both tables.
        place(kSubmodes[i].name).submode = static_cast<std::int16_t>(i);
    }
    return slots;
}();

// Takes the same path as place() above. No name is ever removed from the index, so the first free
// slot on the way proves that the name is in neither table. The pointer leads into kIndex and
// stays valid for the whole run.
const NameSlot* lookUp(std::string_view name) {
    for (std::size_t at = nameHash(name) % kSlots;; at = (at + 1) % kSlots) {
        const NameSlot& slot = kIndex[at];
        if (slot.name == name) {
            // Free slots have an empty name, so an empty search, which starts at slot 453, matches
            // the first free one it meets. It must not be handed out as an entry.
            return name.empty() ? nullptr : &slot;
        }
        if (slot.name.empty()) {
            return nullptr;
        }
    }
}

// A reading and the place in kModes of its mode (-1: a mode no table knows).
struct Reading {
    ModeKey key;
    // Kept beside the key so that modeFamily() can index kModeFamily without a second search.
    int mode = -1;
};

// Gives the pair for a known submode: C4FM becomes DIGITALVOICE with C4FM. The argument must be a
// place in kSubmodes, so callers test for -1 first.
Reading underParent(std::int16_t submode) {
    const int parent = kParent[static_cast<std::size_t>(submode)];
    return {{kModes[static_cast<std::size_t>(parent)].name,
             kSubmodes[static_cast<std::size_t>(submode)].name},
            parent};
}

// Decides in a fixed order: a submode that repeats the mode is dropped, a missing mode is taken
// from the submode, an ordinary mode is kept, and a name that is a submode is put under its
// parent. Names that none of this fits come back as they were given.
Reading read(std::string_view mode, std::string_view submode) {
    // FT8 with submode FT8 reads as FT8 alone. PSK31 given twice loses the second one here and
    // still becomes PSK with PSK31 further down.
    if (submode == mode) {
        submode = {};
    }
    if (mode.empty()) {
        // USB without a mode gives SSB with USB. FT8 in the submode's place is left there, because
        // the index knows it only as a mode.
        if (const NameSlot* sub = lookUp(submode); sub != nullptr && sub->submode >= 0) {
            return underParent(sub->submode);
        }
        return {{mode, submode}, -1};
    }
    const NameSlot* slot = lookUp(mode);
    if (slot == nullptr) {
        return {{mode, submode}, -1};
    }
    // The submode is passed on without a look at the tables, so one that is unknown or belongs
    // under another mode stays beside the mode it came with.
    if (slot->mode >= 0 && !kModes[static_cast<std::size_t>(slot->mode)].importOnly) {
        return {{slot->name, submode}, slot->mode};
    }
    // Reached by import-only modes, each of which is also in kSubmodes, and by submodes written in
    // the mode's place: PSK31 gives PSK with PSK31, LSB gives SSB with LSB. A different submode
    // given along with such a name is replaced.
    if (slot->submode >= 0) {
        return underParent(slot->submode);
    }
    return {{mode, submode}, slot->mode};
}

}  // namespace

// The whole table in ascending order of name, import-only modes included; a caller that offers
// modes for choice has to look at importOnly itself.
std::span<const ModeEntry> modeTable() {
    return kModes;
}

std::span<const SubmodeEntry> submodeTable() {
    return kSubmodes;
}

// Finds import-only modes as well, and does not turn them into their parent as normalMode() does.
// A name that is only a submode, such as USB, gives nullptr.
const ModeEntry* findMode(std::string_view name) {
    const NameSlot* slot = lookUp(name);
    return slot != nullptr && slot->mode >= 0 ? &kModes[static_cast<std::size_t>(slot->mode)]
                                              : nullptr;
}

// The entry found also names the parent mode: for FT4 that is MFSK. Names that are only modes give
// nullptr.
const SubmodeEntry* findSubmode(std::string_view name) {
    const NameSlot* slot = lookUp(name);
    return slot != nullptr && slot->submode >= 0
               ? &kSubmodes[static_cast<std::size_t>(slot->submode)]
               : nullptr;
}

// Applying it to its own result changes nothing for pairs from the tables: PSK31 becomes PSK with
// PSK31, and PSK is an ordinary mode that keeps its submode.
ModeKey normalMode(std::string_view mode, std::string_view submode) {
    return read(mode, submode).key;
}

std::string_view modeFamily(std::string_view mode, std::string_view submode) {
    const Reading reading = read(mode, submode);
    // A mode that no table knows is a family of its own under the name it was given, and with no
    // mode and no known submode the family is empty. FSK31 goes by its parent PSK and gives DATA;
    // USB goes by SSB and gives PHONE.
    return reading.mode >= 0 ? kModeFamily[static_cast<std::size_t>(reading.mode)]
                             : reading.key.mode;
}

}  // namespace kmv
