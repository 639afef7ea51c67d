#pragma once

#include "faults.h"
#include "instrument.h"
#include "linesplitter.h"
#include "options.h"
#include "simlog.h"
#include "writequeue.h"

#include <chrono>
#include <string>

// Serves the instrument on a pseudo-terminal: reads command lines from the master end, writes
// the replies when due, and takes run-time commands from standard input.
class PtyServer {
public:
    PtyServer(const SimOptions& options, SimLog& log);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal (raw mode) and the symlink. False with error set on failure.
    bool open(std::string& error);
    const std::string& devicePath() const { return slavePath; }

    // Serves until stopFd becomes readable (the signal handler writes to it).
    void run(int stopFd);

private:
    WriteQueue::Time elapsed() const;
    void readLine(WriteQueue::Time now);
    void readControl();
    void handleControl(const std::string& line);
    void flushDue(WriteQueue::Time now);
    void hangUp();
    void removeLink();

    SimOptions options;
    SimLog& log;
    Instrument instrument;
    FaultSet faults;
    SimRandom faultRandom;
    WriteQueue queue;
    LineSplitter commandLines;
    LineSplitter controlLines;
    int masterFd = -1;
    // Kept open for the simulator's whole life: without it the master would read EIO whenever
    // the console has the port closed, e.g. between two opens.
    int ownSlaveFd = -1;
    bool stdinOpen = true;
    bool linkMade = false;
    std::string slavePath;
    std::chrono::steady_clock::time_point started;
    WriteQueue::Time lastAdvance{0};
};
