// The whole console on a real pseudo-terminal against glimmercraft-sim, with the real timer and
// clock. Every wait is bounded; the test takes a few seconds (the probe alone waits 1 s).
#ifdef GLIMMERCRAFT_SIM

#include "mainform.h"
#include "portchooser.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Always reports the same port, and reconnecting opens that port directly on the driver.
class FixedPort : public PortChooser {
public:
    std::string port;
    std::string GetPortName() override { return port; }
    void Reconnect(TSLDriver& driver) override { driver.Open(port); }
};

class Simulator {
public:
    explicit Simulator(const QString& logPath)
    {
        process.setProgram(QStringLiteral(GLIMMERCRAFT_SIM));
        // Sets up four channels and serial 654321; the serial number reappears in the window title
        // checked later.
        process.setArguments({"--channels", "4", "--serial", "654321", "--model", "1", "--log", logPath});
        process.start();
    }
    ~Simulator()
    {
        process.terminate();
        // Waits up to 3 s for a clean exit and kills the process if it does not stop, so the test
        // can't hang here.
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
    // The slave path the simulator prints as its first line.
    std::string devicePath()
    {
        // Every wait is bounded at 5 s. An empty path means the simulator did not start or print
        // anything, and the ASSERT after the call catches that.
        if (!process.waitForStarted(5000))
            return {};
        while (!process.canReadLine())
            if (!process.waitForReadyRead(5000))
                return {};
        // Trims the line ending from the first printed line, leaving only the device path.
        return process.readLine().trimmed().toStdString();
    }
    QProcess process;
};

TEST(Simulator, ConsoleConnectsPollsSwitchesAChannelAndTimesOutOnSilence)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath("sim.log");
    Simulator sim(logPath);
    FixedPort chooser;
    chooser.port = sim.devicePath();
    ASSERT_FALSE(chooser.port.empty());

    std::vector<std::string> messages;
    TMainForm::Services services;
    services.showMessage = [&](const std::string& text) { messages.push_back(text); };
    services.iniPath = dir.filePath("glimmercraft.ini").toStdString();
    TMainForm form(std::move(services));
    form.setPortChooser(&chooser);
    const auto simLog = [&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };

    form.FormShow();
    ASSERT_TRUE(form.FDriver->FConnected);
    EXPECT_TRUE(form.windowTitle().startsWith("Glimmercraft light source-Q   #654321  v.")) << form.windowTitle().toStdString();
    EXPECT_TRUE(form.FDriver->FRemote);

    // The simulator's own log shows that the console polled with S20 and S10 within 3 s.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::string log = simLog();
        return log.find("rx S20") != std::string::npos && log.find("rx S10") != std::string::npos;
    }, 3000)) << simLog();
    EXPECT_TRUE(form.RemotePanel->isVisibleTo(&form));

    // Compared with the state before the click, so the check holds whichever state channel 2
    // started in.
    const bool wasOn = form.FDriver->channel(2).FSldGood;
    form.SLD2BitBtn->click();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return simLog().find("rx S22") != std::string::npos && form.FDriver->channel(2).FSldGood != wasOn;
    }, 3000)) << simLog();

    // Written to the simulator's standard input; the silence must then end the connection without
    // a message box.
    sim.process.write("fault silence on\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.FDriver->FConnected; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Timer1->isActive(); }, 5000));
    EXPECT_EQ(form.windowTitle(), "No valid device");
    EXPECT_FALSE(form.Panel6->isVisibleTo(&form));
    EXPECT_TRUE(messages.empty());
    form.Timer1->stop();
}

} // namespace

#endif
