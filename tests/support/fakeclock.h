#pragma once

#include "clock.h"

#include <QDateTime>
#include <cstdint>
#include <vector>

// A clock for tests: sleep() advances time at once and is recorded; now() = base + elapsed.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime base = QDateTime(QDate(2013, 3, 14), QTime(9, 5, 7)));

    void sleep(int ms) override;                        // advances elapsed by ms, records ms
    QDateTime now() const override;                     // base + elapsed

    void advance(std::int64_t ms);                      // time passes without a recorded sleep
    std::int64_t elapsedMs() const { return elapsed_; } // milliseconds since the base
    const std::vector<int>& sleeps() const { return sleeps_; } // every sleep, in order
    void clearSleeps() { sleeps_.clear(); }             // forget recorded sleeps, keep the time
    void setBase(const QDateTime& base) { base_ = base; } // moves now() without touching elapsed

private:
    QDateTime base_;
    std::int64_t elapsed_ = 0;
    std::vector<int> sleeps_;
};
