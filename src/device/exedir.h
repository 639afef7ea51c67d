#pragma once

#include <string>

// The directory of the running executable, ending in a path separator. Every file of the
// console (settings, data file, log, trace, emulation file) is resolved against it.
// Needs no window system and no application object.
std::string GetExeDir();

// The running executable's file name without its directory ("glimmercraft").
std::string GetExeName();
