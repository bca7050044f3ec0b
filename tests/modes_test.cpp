#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "adif/modes.h"

namespace kmv {
namespace {

struct NormalCase {
    std::string_view mode;
    std::string_view submode;
    ModeKey normal;
};

TEST(NormalMode, ResolvesOldAndMisplacedSpellingsAndKeepsTheRest) {
    const NormalCase cases[] = {
        // Import-only modes: the submode they stand for, under its mode.
        {"PSK31", "", {"PSK", "PSK31"}},
        {"JT65A", "", {"JT65", "JT65A"}},
        {"JT4G", "", {"JT4", "JT4G"}},
        {"PCW", "", {"CW", "PCW"}},
        {"C4FM", "", {"DIGITALVOICE", "C4FM"}},
        {"DSTAR", "", {"DIGITALVOICE", "DSTAR"}},
        {"ASCI", "", {"RTTY", "ASCI"}},
        {"QPSK63", "", {"PSK", "QPSK63"}},
        {"THRBX", "", {"THRB", "THRBX"}},
        {"MFSK16", "", {"MFSK", "MFSK16"}},
        {"AMTORFEC", "", {"TOR", "AMTORFEC"}},
        // Submodes written as the mode.
        {"USB", "", {"SSB", "USB"}},
        {"LSB", "", {"SSB", "LSB"}},
        {"FT4", "", {"MFSK", "FT4"}},
        {"JS8", "", {"MFSK", "JS8"}},
        {"FST4", "", {"MFSK", "FST4"}},
        {"Q65", "", {"MFSK", "Q65"}},
        {"DMR", "", {"DIGITALVOICE", "DMR"}},
        {"VARA HF", "", {"DYNAMIC", "VARA HF"}},
        {"OLIVIA 8/250", "", {"OLIVIA", "OLIVIA 8/250"}},
        {"PSK125C12", "", {"PSK", "PSK125C12"}},
        // A SUBMODE beside such a MODE: the MODE names the submode already.
        {"USB", "USB", {"SSB", "USB"}},
        {"PSK31", "PSK31", {"PSK", "PSK31"}},
        {"USB", "LSB", {"SSB", "USB"}},
        {"JT65A", "JT65B", {"JT65", "JT65A"}},
        {"FT4", "JS8", {"MFSK", "FT4"}},
        // Modes of the table, kept with whatever SUBMODE they have.
        {"FT8", "", {"FT8", ""}},
        {"SSB", "", {"SSB", ""}},
        {"SSB", "USB", {"SSB", "USB"}},
        {"MFSK", "FT4", {"MFSK", "FT4"}},
        {"PSK", "PSK31", {"PSK", "PSK31"}},
        {"SSB", "FT4", {"SSB", "FT4"}},
        {"CW", "FOO", {"CW", "FOO"}},
        // A SUBMODE that repeats the MODE is none.
        {"FT8", "FT8", {"FT8", ""}},
        {"MFSK", "MFSK", {"MFSK", ""}},
        {"FOO", "FOO", {"FOO", ""}},
        // An empty MODE: a known SUBMODE gives it; nothing else is guessed.
        {"", "", {"", ""}},
        {"", "FT4", {"MFSK", "FT4"}},
        {"", "USB", {"SSB", "USB"}},
        {"", "PSK31", {"PSK", "PSK31"}},
        {"", "FT8", {"", "FT8"}},
        {"", "FOO", {"", "FOO"}},
        // Modes the table does not know pass through; so do lower-case
        // values, which the caller upper-cases first.
        {"FOO", "", {"FOO", ""}},
        {"FOO", "BAR", {"FOO", "BAR"}},
        {"FOO", "FT4", {"FOO", "FT4"}},
        {"usb", "", {"usb", ""}},
        {"USB ", "", {"USB ", ""}},
    };
    for (const auto& c : cases) {
        const ModeKey got = normalMode(c.mode, c.submode);
        EXPECT_EQ(got.mode, c.normal.mode) << "'" << c.mode << "' / '" << c.submode << "'";
        EXPECT_EQ(got.submode, c.normal.submode) << "'" << c.mode << "' / '" << c.submode << "'";
    }
}

struct FamilyCase {
    std::string_view mode;
    std::string_view submode;
    std::string_view family;
};

TEST(ModeFamily, GroupsModesAsTheDxccGroupsDo) {
    const FamilyCase cases[] = {
        {"CW", "", "CW"},
        {"CW", "PCW", "CW"},
        {"PCW", "", "CW"},
        {"SSB", "", "PHONE"},
        {"SSB", "USB", "PHONE"},
        {"USB", "", "PHONE"},
        {"LSB", "", "PHONE"},
        {"AM", "", "PHONE"},
        {"FM", "", "PHONE"},
        {"DIGITALVOICE", "", "PHONE"},
        {"DIGITALVOICE", "DMR", "PHONE"},
        {"C4FM", "", "PHONE"},
        {"DSTAR", "", "PHONE"},
        {"M17", "", "PHONE"},
        {"", "FREEDV", "PHONE"},
        {"SSTV", "", "IMAGE"},
        {"FAX", "", "IMAGE"},
        {"ATV", "", "IMAGE"},
        {"FT8", "", "DATA"},
        {"RTTY", "", "DATA"},
        {"ASCI", "", "DATA"},
        {"MFSK", "FT4", "DATA"},
        {"FT4", "", "DATA"},
        {"PSK31", "", "DATA"},
        {"JT65A", "", "DATA"},
        {"OLIVIA", "OLIVIA 8/250", "DATA"},
        {"HELL", "", "DATA"},
        // The mode decides, not a SUBMODE of another mode.
        {"SSB", "FT4", "PHONE"},
        {"RTTY", "USB", "DATA"},
        // A mode the table does not know is its own family.
        {"FOO", "", "FOO"},
        {"FOO", "USB", "FOO"},
        {"", "", ""},
        {"", "FOO", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modeFamily(c.mode, c.submode), c.family)
            << "'" << c.mode << "' / '" << c.submode << "'";
    }
}

// The lookups search by halves and normalMode reads a MODE that is no mode as
// a submode: the tables must be sorted, each name once, and the mode and
// submode names must not overlap but through the import-only modes.
TEST(ModeTables, AreSortedAndAgreeWithEachOther) {
    const auto modes = modeTable();
    const auto submodes = submodeTable();
    ASSERT_FALSE(modes.empty());
    ASSERT_FALSE(submodes.empty());
    for (std::size_t i = 1; i < modes.size(); ++i) {
        EXPECT_LT(modes[i - 1].name, modes[i].name);
    }
    for (std::size_t i = 1; i < submodes.size(); ++i) {
        EXPECT_LT(submodes[i - 1].name, submodes[i].name);
    }
    for (const ModeEntry& mode : modes) {
        EXPECT_EQ(findMode(mode.name), &mode) << mode.name;
        const SubmodeEntry* sub = findSubmode(mode.name);
        if (mode.importOnly) {
            // What the old spelling stands for is in the tables.
            ASSERT_NE(sub, nullptr) << mode.name << " stands for no submode";
            const ModeEntry* parent = findMode(sub->mode);
            ASSERT_NE(parent, nullptr) << mode.name;
            EXPECT_FALSE(parent->importOnly) << mode.name;
        } else {
            EXPECT_EQ(sub, nullptr) << mode.name << " is a mode and a submode";
        }
    }
    for (const SubmodeEntry& sub : submodes) {
        EXPECT_EQ(findSubmode(sub.name), &sub) << sub.name;
        const ModeEntry* parent = findMode(sub.mode);
        ASSERT_NE(parent, nullptr) << sub.name << " under " << sub.mode;
        EXPECT_FALSE(parent->importOnly) << sub.name << " under " << sub.mode;
    }
}

}  // namespace
}  // namespace kmv
