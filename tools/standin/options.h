#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace morvane::standin {

struct Options {
    int port = 8443;
    std::string certificatePath = "cert.pem";
    std::string privateKeyPath = "key.pem";
    std::string stateFile; // empty: accounts and sessions live in memory only
};

// Reads the command line; on --help or a mistake, writes the usage (and the mistake) to `out`
// and returns nothing. `exitCode` says how the program should end then.
std::optional<Options> parseOptions(int argc, char **argv, std::ostream &out, int &exitCode);

} // namespace morvane::standin
