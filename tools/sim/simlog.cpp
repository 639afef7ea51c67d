/*
 * Writes time-stamped lines to a file opened for append or to standard error, and turns raw bytes
 * into escaped text for those lines. Only a file the log opened itself is closed when it is
 * destroyed.
 */
#include "simlog.h"

#include <chrono>
#include <ctime>

SimLog::~SimLog()
{
    if (owned && file)
        std::fclose(file);
}

bool SimLog::open(const std::string& path)
{
    if (path.empty()) {
        file = stderr;
        return true;
    }
    file = std::fopen(path.c_str(), "a");
    // On failure file stays null, so later write calls do nothing.
    owned = file != nullptr;
    return owned;
}

void SimLog::write(std::string_view text)
{
    if (!file)
        return;
    // Local ISO time with milliseconds, e.g. 2024-05-17T14:03:22.481.
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the current second, e.g. a clock at 1700000000481 ms gives 481.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::fprintf(file, "%s.%03d %.*s\n", stamp, static_cast<int>(ms), static_cast<int>(text.size()), text.data());
    std::fflush(file);
}

std::string SimLog::printable(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7f)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            out += ch;
    }
    return out;
}
