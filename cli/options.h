// The command line's options, its usage text, and how its arguments are read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/comparison.h"
#include "search/match_rule.h"

namespace kmv::cli {

// What the command line asks for.
struct Options {
    WindowSettings settings;
    MatchRule rule;
    bool quiet = false;
    bool preview = false;
    bool json = false;
    std::optional<std::string> report;
    std::string log;
};

// The help, as --help prints it and a usage error ends with it.
std::string usage();

// Reads the arguments (argv[0] the program's name) into `options`. Gives the
// exit status when the program ends here: after printing the help or the
// version, or on a usage error, which is shown with the usage.
std::optional<int> readOptions(const std::vector<std::string>& argv, Options& options);

}  // namespace kmv::cli
