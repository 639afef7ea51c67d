#pragma once

#include "faults.h"

#include <string>
#include <string_view>

// One line typed on the simulator's standard input, parsed.
struct ControlCommand {
    enum class Kind { none, invalid, help, fault, local, hangup, set, error };
    Kind kind = Kind::none;
    Fault fault = Fault::silence;  // fault
    bool on = false;               // fault, error
    int channel = 0;               // set, error
    int parameter = 0;             // set
    int value = 0;                 // set
    std::string message;           // invalid: what was wrong
};

// Parses "help", "fault NAME on|off", "local", "hangup", "set C P VALUE", "error C on|off".
// A blank line gives Kind::none.
ControlCommand parseControlCommand(std::string_view line);

// The text printed for "help".
std::string controlHelp();
