#pragma once

#include "clock.h"
#include "serialline.h"

#include <QDateTime>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Shared pieces of the fuzz targets: a folder for the files they write, a clock that never
// waits and a scripted serial line. Only the fuzz targets use them; they stand without GoogleTest.

// A private temporary folder, created on first use and removed when the process exits;
// ends in "/".
const std::string& fuzzDir();

// A clock whose sleeps return at once and whose time stands still, so a request that runs
// through all three reads costs nothing.
class InstantClock final : public Clock {
public:
    void sleep(int) override {}
    QDateTime now() const override { return QDateTime(QDate(2013, 3, 14), QTime(9, 5, 7)); }
};

// A line that is always open and serves its scripted pieces one per look at the input,
// starting with the first look after a write (so a reply arrives only once asked for).
class ScriptedLine final : public SerialLine {
public:
    explicit ScriptedLine(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

    bool open(const std::string&, std::string&) override { return open_ = true; }
    bool isOpen() const override { return open_; }
    void dropModemLines() override {}
    void close() override { open_ = false; }
    bool write(const std::string&, int, std::string&) override
    {
        written_ = true;
        return true;
    }
    std::optional<int> bytesWaiting(std::string&, int&) override
    {
        if (written_ && next_ < pieces_.size())
            inbox_ += pieces_[next_++];
        return static_cast<int>(inbox_.size());
    }
    std::string read(int count) override
    {
        const std::size_t n = std::min(inbox_.size(), static_cast<std::size_t>(std::max(count, 0)));
        std::string out = inbox_.substr(0, n);
        inbox_.erase(0, n);
        return out;
    }

private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
    std::string inbox_;
    bool open_ = true;
    bool written_ = false;
};

// The whole content of a file; empty when it does not exist.
std::string readWholeFile(const std::string& path);

// Replaces the file's content.
void writeWholeFile(const std::string& path, const std::string& content);

// Stops the run with a report on stderr: an input broke one of the target's checks.
[[noreturn]] void fuzzFail(const std::string& what);
