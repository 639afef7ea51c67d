/*
 * Test clock in which time moves only through sleep() or advance(), and now() is the base plus the
 * elapsed milliseconds.
 */
#include "fakeclock.h"

FakeClock::FakeClock(QDateTime base) : base_(std::move(base)) {}

void FakeClock::sleep(int ms)
{
    sleeps_.push_back(ms);
    if (ms > 0)
        elapsed_ += ms;
}

QDateTime FakeClock::now() const
{
    return base_.addMSecs(elapsed_);
}

void FakeClock::advance(std::int64_t ms)
{
    elapsed_ += ms;
}
