#include "adif/modes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>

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

// The lookups below search these by halves.
static_assert(std::ranges::is_sorted(kModes, {}, &ModeEntry::name));
static_assert(std::ranges::is_sorted(kSubmodes, {}, &SubmodeEntry::name));

// The mode groups other than DATA.
struct FamilyEntry {
    std::string_view mode;
    std::string_view family;
};
constexpr std::array kFamilies{
    FamilyEntry{"AM", "PHONE"},           FamilyEntry{"ATV", "IMAGE"},  FamilyEntry{"CW", "CW"},
    FamilyEntry{"DIGITALVOICE", "PHONE"}, FamilyEntry{"FAX", "IMAGE"},  FamilyEntry{"FM", "PHONE"},
    FamilyEntry{"SSB", "PHONE"},          FamilyEntry{"SSTV", "IMAGE"},
};
static_assert(std::ranges::is_sorted(kFamilies, {}, &FamilyEntry::mode));

template <typename Entry, std::size_t N, typename Key>
const Entry* lookUp(const std::array<Entry, N>& table, std::string_view name, Key key) {
    const auto it = std::ranges::lower_bound(table, name, {}, key);
    return it != table.end() && std::invoke(key, *it) == name ? &*it : nullptr;
}

}  // namespace

std::span<const ModeEntry> modeTable() {
    return kModes;
}

std::span<const SubmodeEntry> submodeTable() {
    return kSubmodes;
}

const ModeEntry* findMode(std::string_view name) {
    return lookUp(kModes, name, &ModeEntry::name);
}

const SubmodeEntry* findSubmode(std::string_view name) {
    return lookUp(kSubmodes, name, &SubmodeEntry::name);
}

ModeKey normalMode(std::string_view mode, std::string_view submode) {
    if (submode == mode) {
        submode = {};
    }
    if (mode.empty()) {
        if (const SubmodeEntry* sub = findSubmode(submode)) {
            return {sub->mode, sub->name};
        }
        return {mode, submode};
    }
    if (const ModeEntry* known = findMode(mode); known != nullptr && !known->importOnly) {
        return {known->name, submode};
    }
    if (const SubmodeEntry* sub = findSubmode(mode)) {
        return {sub->mode, sub->name};
    }
    return {mode, submode};
}

std::string_view modeFamily(std::string_view mode, std::string_view submode) {
    const std::string_view normal = normalMode(mode, submode).mode;
    if (const FamilyEntry* group = lookUp(kFamilies, normal, &FamilyEntry::mode)) {
        return group->family;
    }
    if (findMode(normal) != nullptr) {
        return "DATA";
    }
    return normal;
}

}  // namespace kmv
