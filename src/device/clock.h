#pragma once

#include <QDateTime>
#include <memory>

// Time as the driver and the console see it: blocking waits and the wall clock.
// Production sleeps on the calling thread; tests advance a fake clock instantly.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(int ms) = 0;
    virtual QDateTime now() const = 0;
};

// The real clock: QThread::msleep and the local time.
std::shared_ptr<Clock> systemClock();
