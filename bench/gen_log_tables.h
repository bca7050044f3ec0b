// What the generated QSOs are made of: bands, modes, call prefixes, names,
// places and comments, with the weights a busy amateur station's log shows.
#pragma once

namespace genlog {

// One entry of the band table. The writer puts name into BAND and draws FREQ evenly between lowMHz
// and highMHz; weight is relative, since Weighted divides by the sum.
struct Band {
    const char* name;
    double lowMHz;
    double highMHz;
    double weight;
};

// Qso::band is a position in this table, so a new or moved entry changes the logs of existing
// seeds. The weights add up to 100 and read as percentages: 20m gets about 30 of 100 picks.
inline constexpr Band kBands[] = {
    {"160m", 1.810, 1.990, 2},  {"80m", 3.500, 3.800, 8},    {"60m", 5.351, 5.366, 1},
    {"40m", 7.000, 7.200, 20},  {"30m", 10.100, 10.150, 7},  {"20m", 14.000, 14.350, 30},
    {"17m", 18.068, 18.168, 8}, {"15m", 21.000, 21.450, 10}, {"12m", 24.890, 24.990, 4},
    {"10m", 28.000, 29.700, 7}, {"6m", 50.000, 52.000, 2},   {"2m", 144.000, 146.000, 1},
};

// One entry of the mode table. rstKind chooses the form RecordText::report gives a signal report:
// for example +05 for 0, 57 for 1 and 579 for 2.
struct Mode {
    const char* name;
    const char* submode;  // nullptr when the mode has none
    int rstKind;          // 0: signal report in dB, 1: phone, 2: telegraphy and data
    double weight;
};

// These weights add up to 100 as well. An entry with a submode makes the writer add SUBMODE after
// MODE, unless the log is minimal.
inline constexpr Mode kModes[] = {
    {"FT8", nullptr, 0, 50}, {"SSB", nullptr, 1, 20}, {"CW", nullptr, 2, 17}, {"MFSK", "FT4", 0, 7},
    {"RTTY", nullptr, 2, 3}, {"FM", nullptr, 1, 2},   {"PSK", "PSK31", 2, 1},
};

// Letters-and-digits prefixes; each is followed by one digit and a suffix, so
// the same string can never come from two prefixes.
inline constexpr const char* kPrefixes[] = {
    "K",  "W",  "N",  "AA", "AB", "KA", "KB", "KC", "KD", "KE", "KF", "KG", "KI", "KJ", "WA",
    "WB", "VE", "VA", "G",  "M",  "2E", "F",  "DL", "DJ", "DK", "DO", "DB", "DF", "DG", "DH",
    "I",  "IK", "IZ", "EA", "EB", "EC", "CT", "PA", "PD", "ON", "OZ", "SM", "SA", "LA", "OH",
    "OK", "OM", "SP", "SQ", "HA", "YO", "LZ", "UA", "RA", "UR", "UT", "YL", "LY", "ES", "JA",
    "JH", "JR", "JE", "BG", "BH", "HL", "VK", "ZL", "PY", "PU", "LU", "CE", "CX", "ZS", "9A",
    "S5", "E7", "YU", "SV", "TA", "4X", "HB", "OE", "EI", "GI", "GM", "GW", "TF", "OY", "CO",
};

// Chosen by a hash of the call index, modulo the table's size, so a call keeps its name through
// the log; adding an entry can give existing calls another name.
inline constexpr const char* kNames[] = {
    "John",    "Mike",    "Bob",     "Jim",      "Dave",  "Tom",    "Bill",  "Steve",  "Peter",
    "Hans",    "Klaus",   "Jürgen",  "Wolfgang", "Jean",  "Pierre", "Marco", "Luca",   "Giuseppe",
    "José",    "Carlos",  "Antonio", "Jan",      "Piotr", "Pavel",  "Ivan",  "Sergey", "Alex",
    "Takashi", "Hiroshi", "Kenji",   "Wei",      "Chen",  "Kim",    "Lee",   "Bruce",  "Ian",
    "Sue",     "Mary",    "Anna",    "Eva",      "Olga",  "Maria",  "Ole",   "Lars",   "Mikko",
    "Erik",    "Nils",    "Ben",     "Rick",     "Chuck", "Ed",     "Al",    "Joe",    "Frank",
};

// Chosen like the names, but from other bits of the same hash, with a place for about 6 calls in
// 16.
inline constexpr const char* kQths[] = {
    "Springfield", "Boston",     "Denver",       "Toronto",  "Berlin",    "Hamburg", "Munich",
    "Paris",       "Lyon",       "Milano",       "Roma",     "Madrid",    "Lisboa",  "Amsterdam",
    "Brussels",    "Copenhagen", "Stockholm",    "Oslo",     "Helsinki",  "Prague",  "Warsaw",
    "Budapest",    "Vienna",     "Zurich",       "Tokyo",    "Osaka",     "Seoul",   "Sydney",
    "Auckland",    "Sao Paulo",  "Buenos Aires", "Santiago", "Cape Town", "Athens",  "Istanbul",
    "Reykjavik",   "Dublin",     "Glasgow",      "Cardiff",  "Havana",    "Kyiv",    "Riga",
};

// Drawn at random per record, not per call, so a duplicate may carry another comment than the QSO
// it repeats.
inline constexpr const char* kComments[] = {
    "TNX QSO 73",
    "Nice signal",
    "QSB",
    "Contest QSO",
    "POTA activation",
    "SOTA summit",
    "QSL via bureau",
    "QSL via LoTW and eQSL",
    "First QSO with this country",
    "Weak but readable",
    "Band opening to the south",
    "Mobile station",
    "Sked as agreed on the cluster",
    "Portable, running 5 W into a wire",
    "Rig: IC-7300, 100 W, dipole",
    "73 and good DX",
};

}  // namespace genlog
