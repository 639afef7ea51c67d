#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The simulator's log: one time-stamped line per event, flushed at once so a test or a person
// watching the file sees each line as it happens.
class SimLog {
public:
    SimLog() = default;
    ~SimLog();
    SimLog(const SimLog&) = delete;
    SimLog& operator=(const SimLog&) = delete;

    // Appends to path, or writes to standard error when path is empty. False if it cannot be opened.
    bool open(const std::string& path);
    void write(std::string_view text);

    // Bytes as readable text: CR, LF and other control bytes escaped.
    static std::string printable(std::string_view bytes);

private:
    std::FILE* file = nullptr;
    bool owned = false;
};
