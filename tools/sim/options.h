#pragma once

#include "faults.h"
#include "instrument.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Everything the command line sets.
struct SimOptions {
    InstrumentConfig instrument;
    std::chrono::milliseconds latency{0};
    std::string linkPath;  // empty: no symlink
    std::string logPath;   // empty: standard error
    std::vector<Fault> faults;
    bool help = false;
};

// Parses the arguments after the program name ("--name value" or "--name=value"). On a bad
// argument returns nothing and sets error to a one-line explanation.
std::optional<SimOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string usageText();
