// The driver on its production serial line and real clock, talking to glimmercraft-sim over a
// pseudo-terminal. Real time passes here (Open probes for one or two seconds); every wait on
// the simulator is bounded, and the simulator is always ended with SIGTERM.

#include "errors.h"
#include "sldriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Start-up and control answers come within milliseconds; this only bounds a broken run.
constexpr int simulatorAnswerMs = 10000;
constexpr int simulatorStopMs = 5000;

const std::string refusal =
    "Unsupported device. Please download the appropriate software and instructions for your unit "
    "from the Orvantix website.";

// glimmercraft-sim as a child process: started with options, ended with SIGTERM (then killed,
// should it not end) when the object goes, whatever the test's outcome.
class Simulator {
public:
    Simulator(const QStringList& options, const QString& logPath)
    {
        process_.setProgram(QStringLiteral(GLIMMERCRAFT_SIM));
        process_.setArguments(options + QStringList{QStringLiteral("--log"), logPath});
        process_.start();
    }

    ~Simulator()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(simulatorStopMs)) {
            ADD_FAILURE() << "glimmercraft-sim did not end on SIGTERM";
            process_.kill();
            process_.waitForFinished(simulatorStopMs);
        }
    }

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The next line of the simulator's standard output without its line end; empty when none
    // comes in time.
    std::string readLine()
    {
        const QDeadlineTimer deadline(simulatorAnswerMs);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return {};
        }
        return process_.readLine().trimmed().toStdString();
    }

    // Waits (bounded) for a line of standard output equal to text; false when it never comes.
    bool waitForLine(const std::string& text)
    {
        for (std::string line = readLine(); !line.empty(); line = readLine()) {
            if (line == text)
                return true;
        }
        return false;
    }

    // A control command on the simulator's standard input ("hangup", "fault silence on", ...).
    void command(const std::string& line)
    {
        process_.write(QByteArray::fromStdString(line + "\n"));
        process_.waitForBytesWritten(simulatorAnswerMs);
    }

    std::string errorOutput() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
};

class DriverOnSimulator : public ::testing::Test {
protected:
    // Starts the simulator and opens a driver on its terminal; returns the terminal's path.
    std::string openOn(const QStringList& options)
    {
        sim = std::make_unique<Simulator>(options, dir.filePath(QStringLiteral("sim.log")));
        const std::string path = sim->readLine();
        EXPECT_FALSE(path.empty()) << "glimmercraft-sim printed no device path: " << sim->errorOutput();
        driver = std::make_unique<TSLDriver>(nullptr, nullptr,
                                             [this](const std::string& m) { messages.push_back(m); });
        driver->FTraceFile = dir.filePath(QStringLiteral("trace.err")).toStdString();
        driver->FOnChange = [this](TSLDriver&) { ++notifications; };
        if (!path.empty())
            driver->Open(path);
        return path;
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        QFile log(dir.filePath(QStringLiteral("sim.log")));
        if (log.open(QIODevice::ReadOnly))
            std::cerr << "glimmercraft-sim log:\n" << log.readAll().toStdString();
    }

    QTemporaryDir dir;
    std::vector<std::string> messages;
    int notifications = 0;
    // The driver goes first, so its port closes while the simulator still serves the terminal.
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<TSLDriver> driver;
};

} // namespace

TEST_F(DriverOnSimulator, OpenIdentifiesAndTakesRemoteControl)
{
    const std::string path = openOn({"--model", "5", "--channels", "3", "--version", "7", "--serial", "ABC123"});
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(driver->FConnected);
    EXPECT_TRUE(driver->FRemote);
    EXPECT_FALSE(driver->FEmulation);
    EXPECT_EQ(driver->FModel, "Zelk mini");
    EXPECT_EQ(driver->FChannelCount, 3);
    EXPECT_EQ(driver->FVersion, 7);
    EXPECT_EQ(driver->FSerialNumber, "ABC123");

    // The instrument itself reports remote control: identification's "S12" reached it.
    const std::string mode = driver->Request("S10");
    EXPECT_EQ(mode, "A12\n");
    driver->FRemote = false;
    driver->HandleReply(mode);
    EXPECT_TRUE(driver->FRemote);
    EXPECT_TRUE(driver->FConnected);
}

TEST_F(DriverOnSimulator, OpenEndsNotConnected)
{
    struct Row {
        const char* name;
        QStringList options;
        bool refused;    // the refusal message, else the probe's "No valid device in "
        std::string model;
    };
    const Row rows[] = {
        {"refused model", {"--model", "2"}, true, "Corvo SLD Controller"},
        {"silent instrument", {"--fault", "silence"}, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        messages.clear();
        notifications = 0;
        const std::string path = openOn(row.options);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(messages, Strings{row.refused ? refusal : "No valid device in " + path});
        EXPECT_EQ(notifications, 1);
        EXPECT_FALSE(driver->FConnected);
        EXPECT_FALSE(driver->FRemote);
        EXPECT_EQ(driver->FModel, row.model);
        EXPECT_TRUE(driver->lineOpen());
        driver.reset();
        sim.reset();
    }
}

TEST_F(DriverOnSimulator, HangUpRaisesFromGetLine)
{
    ASSERT_FALSE(openOn({}).empty());
    ASSERT_TRUE(driver->FConnected);
    EXPECT_EQ(driver->GetLine(), "");

    sim->command("hangup");
    ASSERT_TRUE(sim->waitForLine("hung up"));
    EXPECT_THROW(driver->GetLine(), SerialError);
    EXPECT_TRUE(driver->lineOpen());
}
