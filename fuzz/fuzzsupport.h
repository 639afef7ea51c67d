#pragma once

#include "clock.h"

#include <QDateTime>
#include <string>

// Shared pieces of the fuzz targets: a folder for the files they write and a clock that never
// waits. Only the fuzz targets use them; they stand without GoogleTest.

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

// The whole content of a file; empty when it does not exist.
std::string readWholeFile(const std::string& path);

// Replaces the file's content.
void writeWholeFile(const std::string& path, const std::string& content);

// Stops the run with a report on stderr: an input broke one of the target's checks.
[[noreturn]] void fuzzFail(const std::string& what);
