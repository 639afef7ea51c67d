#pragma once

#include <string>
#include <vector>

// The console's text files: plain 8-bit text, lines ended by CR LF, opened and closed within
// one call so no handle is held between operations. Failures throw FileError.

// Text of the console (UTF-8) in the system's 8-bit code page, as its files hold it.
std::string localText(const std::string& utf8);

// Appends line and CR LF to fileName, creating the file when it does not exist.
void appendTextLine(const std::string& fileName, const std::string& line);

// Every line of fileName, without its line end (LF or CR LF); a last line without one counts.
std::vector<std::string> readTextLines(const std::string& fileName);

// Writes fileName anew: each line followed by CR LF; an existing file is replaced.
void writeTextLines(const std::string& fileName, const std::vector<std::string>& lines);
