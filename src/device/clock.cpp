/*
 * Supplies the real Clock, which blocks the calling thread to wait and reads local time.
 */
#include "clock.h"

#include <QThread>

namespace {

class SystemClock final : public Clock {
public:
    void sleep(int ms) override
    {
        // Zero or negative waits return immediately.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

std::shared_ptr<Clock> systemClock()
{
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}
