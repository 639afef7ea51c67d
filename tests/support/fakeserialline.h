#pragma once

#include "fakeclock.h"
#include "serialline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A scripted serial line on a FakeClock: records what is written and when, and lets bytes
// "arrive" at given fake times or in reply to given command lines.
class FakeSerialLine final : public SerialLine {
public:
    // One write the driver made.
    struct Write {
        std::string bytes;      // the bytes as given, LF included
        std::int64_t atMs = 0;  // fake time of the write
        int timeoutMs = 0;      // time-out the caller allowed
        bool ok = true;         // false when failWrite was in force
    };

    explicit FakeSerialLine(std::shared_ptr<FakeClock> clock);

    // --- Script -------------------------------------------------------------------------
    void arriveAt(std::int64_t atMs, std::string bytes);          // bytes readable from fake time atMs
    void arriveNow(std::string bytes) { arriveAt(clock_->elapsedMs(), std::move(bytes)); } // readable at once
    // When the line command + "\n" is written, bytes arrive afterMs later; rules are used in
    // the order given, each `times` times (-1: for ever).
    void replyTo(std::string command, std::string bytes, int afterMs = 0, int times = 1);
    void failOpen(std::string text) { openError_ = std::move(text); }       // open fails until cleared
    void failWrite(std::string text) { writeError_ = std::move(text); }     // writes fail until cleared
    void failBytesWaiting(std::string text, int code) { waitingError_ = {std::move(text), code}; } // until cleared
    void failClose(std::string text) { closeError_ = std::move(text); }     // close throws SerialError until cleared
    void clearFailures();                                                    // lift every fail*()

    // --- Observation --------------------------------------------------------------------
    const std::vector<Write>& writes() const { return writes_; } // every write, in order
    std::vector<std::string> commands() const;  // successful writes without their LF
    std::string openedName() const { return openedName_; } // name given to the last open
    int openCount() const { return openCount_; }           // successful opens
    int closeCount() const { return closeCount_; }         // successful closes
    int modemDrops() const { return modemDrops_; }         // dropModemLines calls
    int pendingBytes() const;                              // bytes arrived and not yet read
    void setOpen(bool open) { open_ = open; }              // open or close without a call

    // --- SerialLine ---------------------------------------------------------------------
    bool open(const std::string& portName, std::string& errorText) override;
    bool isOpen() const override { return open_; }
    void dropModemLines() override { ++modemDrops_; }
    void close() override;
    bool write(const std::string& bytes, int timeoutMs, std::string& errorText) override;
    std::optional<int> bytesWaiting(std::string& errorText, int& errorCode) override;
    std::string read(int count) override;

private:
    struct Arrival {
        std::int64_t atMs;
        std::string bytes;
    };
    struct Rule {
        std::string line;
        std::string bytes;
        int afterMs;
        int times;
    };
    struct WaitingError {
        std::string text;
        int code;
    };

    void collectArrived();

    std::shared_ptr<FakeClock> clock_;
    std::vector<Arrival> arrivals_;   // not yet arrived, in order of scheduling
    std::string inbox_;               // arrived, not yet read
    std::vector<Rule> rules_;
    std::vector<Write> writes_;
    std::optional<std::string> openError_;
    std::optional<std::string> writeError_;
    std::optional<WaitingError> waitingError_;
    std::optional<std::string> closeError_;
    std::string openedName_;
    bool open_ = false;
    int openCount_ = 0;
    int closeCount_ = 0;
    int modemDrops_ = 0;
};
