#pragma once

#include "fakeclock.h"
#include "fakeserialline.h"
#include "sldriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A driver on a scripted line and a fake clock, tracing into a temporary folder; records
// operator messages and notifications.
class DriverTest : public ::testing::Test {
protected:
    DriverTest() { rebuild(); }

    // A new driver on a new scripted line; the clock and the folder stay.
    void rebuild()
    {
        messages.clear();
        notifications = 0;
        auto line = std::make_unique<FakeSerialLine>(clock);
        fake = line.get();
        driver = std::make_unique<TSLDriver>(std::move(line), clock,
                                             [this](const std::string& m) { messages.push_back(m); });
        driver->FTraceFile = dir.filePath("trace.err").toStdString();
        driver->FOnChange = [this](TSLDriver& d) {
            EXPECT_EQ(&d, driver.get());
            ++notifications;
        };
    }

    void openLine()
    {
        std::string error;
        ASSERT_TRUE(fake->open("ttyFAKE", error));
    }

    std::string trace() const
    {
        QFile file(QString::fromStdString(driver->FTraceFile));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    bool traceExists() const { return QFile::exists(QString::fromStdString(driver->FTraceFile)); }

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeSerialLine* fake = nullptr;
    std::vector<std::string> messages;
    int notifications = 0;
    std::unique_ptr<TSLDriver> driver;
};
