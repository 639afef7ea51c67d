// The whole console against glimmercraft-sim on a pseudo-terminal, with one fault injected at a
// time while the recorder runs or a self test is under way. For each: no crash and no hang, at
// most one message for the fault, the state the fault calls for, and only whole lines in the
// data file and the self-test log. Real time throughout, every wait bounded.
#ifdef GLIMMERCRAFT_SIM

#include "consolerun.h"
#include "modalscript.h"
#include "simprocess.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Two channels: the data file's lines then hold 13 fields, and a recorder tick or a self test
// (12 parameter reads of at least 300 ms) stays short enough for the whole table.
constexpr int channels = 2;
constexpr int dataFields = 1 + 6 * channels;

// Bounds of the waits. Under silence a recorder tick or a self test takes 1.6 s for its first
// read and 0.6 s for each of the other eleven; everything else settles within a few seconds.
constexpr int settleMs = 15000;
constexpr int holdMs = 500;

// Ends the process when a scenario runs far past its bounds: a hung console must fail the test,
// not stall the suite.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : thread_([this, limit, what = std::move(what)] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: '%s' still running after %lld s\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

enum class Fault { silence, noLineFeed, split, garbage, local, hangUp, restart };
enum class Activity { recording, selfTest };
enum class Outcome { notConnected, local, remote, reconnected };

struct Scenario {
    const char* name;
    Fault fault;
    Activity activity;
    Outcome outcome;
    int messages;  // messages the fault is worth: the lost line is reported once
};

bool lineLost(Fault f)
{
    return f == Fault::hangUp || f == Fault::restart;
}

// The simulator's command for a fault and the line it answers with.
std::pair<std::string, std::string> simCommand(Fault f)
{
    switch (f) {
    case Fault::silence: return {"fault silence on", "fault silence on"};
    case Fault::noLineFeed: return {"fault nolf on", "fault nolf on"};
    case Fault::split: return {"fault split on", "fault split on"};
    case Fault::garbage: return {"fault garbage on", "fault garbage on"};
    case Fault::local: return {"local", "local control"};
    case Fault::hangUp: return {"hangup", "hung up"};
    case Fault::restart: break;
    }
    return {};
}

// One simulator shared by the scenarios; a new one, on the same link, where a scenario used it up.
class Bench {
public:
    SimProcess& sim()
    {
        if (!sim_ || spent_)
            restart();
        return *sim_;
    }
    void restart()
    {
        sim_.reset();
        sim_ = std::make_unique<SimProcess>(dir_.filePath(QStringLiteral("tty")), dir_.filePath(QStringLiteral("sim%1.log").arg(++starts_)), channels);
        spent_ = false;
    }
    void spend() { spent_ = true; }
    std::string link() const { return dir_.filePath(QStringLiteral("tty")).toStdString(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<SimProcess> sim_;
    bool spent_ = false;
    int starts_ = 0;
};

bool inState(const TMainForm& form, Outcome outcome)
{
    const TSLDriver& d = *form.FDriver;
    const bool title = form.windowTitle().startsWith(QStringLiteral("Glimmercraft light source-D   #E2E001"));
    switch (outcome) {
    case Outcome::notConnected:
        return !d.FConnected && form.windowTitle() == QStringLiteral("No valid device") && !form.Panel6->isVisible()
            && !form.ReportButton->isVisible() && !form.Timer1->isActive();
    case Outcome::local:
        return d.FConnected && !d.FRemote && title && form.StateLabel->text() == QStringLiteral("Local")
            && form.Panel6->isVisible() && !form.RemotePanel->isVisible() && form.Timer1->isActive();
    case Outcome::remote:
    case Outcome::reconnected:
        return d.FConnected && d.FRemote && title && form.Panel6->isVisible() && form.RemotePanel->isVisible()
            && form.Timer1->isActive();
    }
    return false;
}

std::string describe(const TMainForm& form)
{
    const TSLDriver& d = *form.FDriver;
    return "title '" + form.windowTitle().toStdString() + "', connected " + std::to_string(d.FConnected) + ", remote "
        + std::to_string(d.FRemote) + ", polling " + std::to_string(form.Timer1->isActive()) + ", Panel6 "
        + std::to_string(form.Panel6->isVisible());
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const auto& t : texts)
        all += "[" + t + "] ";
    return all;
}

void runScenario(Bench& bench, const Scenario& s)
{
    SCOPED_TRACE(s.name);
    const Watchdog watchdog(std::chrono::seconds(90), s.name);
    SimProcess* sim = &bench.sim();
    ASSERT_FALSE(sim->devicePath().empty()) << "glimmercraft-sim did not start";

    ConsoleRun console(bench.link());
    TMainForm& form = *console.form;
    console.start();
    // The first status refresh after the window's showing brings the channel group up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inState(form, Outcome::remote); }, 3000))
        << describe(form) << " " << joined(console.messages);
    // Mid-poll: the fault comes while the cycle runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.fileText("glimmercraft.err").find("SendLine S10") != std::string::npos; }, 3000));
    const QSignalSpy recorderTicks(form.Timer3, &QTimer::timeout);

    // The fault, then at once the activity, so that it meets the fault before the polling
    // cycle has noticed anything.
    const auto [command, answer] = simCommand(s.fault);
    if (s.fault == Fault::restart)
        sim->kill();
    else
        sim->send(command);

    bool reportShown = false;
    if (s.activity == Activity::recording) {
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        ASSERT_TRUE(form.CheckBox1->isChecked());
        ASSERT_TRUE(form.Timer3->isActive());
    } else {
        ModalScript dialogs;
        dialogs.on<TSendReportForm>([&](TSendReportForm& d) {
            reportShown = true;
            d.CancelButton->click();
        });
        ASSERT_TRUE(form.ReportButton->isVisible());
        QTest::mouseClick(form.ReportButton, Qt::LeftButton);
        EXPECT_FALSE(dialogs.timedOut());
        // A lost line ends the self test with its error before the log is written.
        EXPECT_EQ(reportShown, !lineLost(s.fault));
    }
    if (!answer.empty()) {
        ASSERT_TRUE(sim->answered(answer)) << "the simulator did not take '" << command << "'";
    }
    if (s.fault == Fault::hangUp)
        bench.spend();

    // Two recorder ticks: one that meets the fault, one in the state the console is left in.
    if (s.activity == Activity::recording) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorderTicks.count() >= 2; }, settleMs)) << describe(form);
    }

    if (s.outcome == Outcome::reconnected) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.FDriver->FConnected; }, settleMs)) << describe(form);
        // A new simulator on the same link; the operator presses Settings and confirms the port.
        bench.restart();
        sim = &bench.sim();
        ASSERT_FALSE(sim->devicePath().empty());
        ModalScript dialogs;
        bool portDialogShown = false;
        dialogs.on<TSettingsForm>([&](TSettingsForm& d) {
            portDialogShown = true;
            d.OKButton->click();
        });
        ASSERT_TRUE(form.SettingsButton->isVisible());
        QTest::mouseClick(form.SettingsButton, Qt::LeftButton);
        EXPECT_TRUE(portDialogShown);
        EXPECT_FALSE(dialogs.timedOut());
        if (s.activity == Activity::recording) {
            // Recording goes on with the new instrument.
            int before = 0;
            brokenLines(console.fileText("Glimmercraft.dat"), dataFields, before);
            EXPECT_TRUE(QTest::qWaitFor([&] {
                int now = 0;
                brokenLines(console.fileText("Glimmercraft.dat"), dataFields, now);
                return now > before;
            }, settleMs));
        }
    }

    if (s.activity == Activity::recording) {
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        EXPECT_FALSE(form.Timer3->isActive());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return inState(form, s.outcome); }, settleMs)) << describe(form);
    // It stays there, and no further message follows.
    const auto shown = console.messages.size();
    QTest::qWait(holdMs);
    EXPECT_TRUE(inState(form, s.outcome)) << describe(form);
    EXPECT_EQ(console.messages.size(), shown) << joined(console.messages);
    if (s.outcome == Outcome::reconnected || s.outcome == Outcome::remote || s.outcome == Outcome::local) {
        const auto polled = sim->logText().count(QStringLiteral(" rx S"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim->logText().count(QStringLiteral(" rx S")) > polled; }, 3000))
            << "polling did not go on";
    }

    console.close();
    EXPECT_EQ(static_cast<int>(console.messages.size()), s.messages) << joined(console.messages);

    int lines = 0;
    EXPECT_EQ(brokenLines(console.fileText("Glimmercraft.dat"), dataFields, lines), "");
    if (s.activity == Activity::recording && !lineLost(s.fault)) {
        EXPECT_GE(lines, 1) << "no line recorded";
    }
    EXPECT_EQ(brokenLines(console.fileText("Glimmercraft.log"), 0, lines), "");
    EXPECT_EQ(lines, s.activity == Activity::selfTest && !lineLost(s.fault) ? 1 : 0);

    if (!lineLost(s.fault) && s.fault != Fault::local) {
        sim->send(command.substr(0, command.size() - 2) + "off");
        EXPECT_TRUE(sim->answered(answer.substr(0, answer.size() - 2) + "off"));
    }
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "--- trace ---\n%s\n--- simulator ---\n%s\n", console.fileText("glimmercraft.err").c_str(),
                     sim->logText().right(4000).toLatin1().constData());
}

TEST(FaultsEndToEnd, OnTheLineWhileRecordingOrInASelfTest)
{
    const Scenario scenarios[] = {
        {"silence, recording", Fault::silence, Activity::recording, Outcome::notConnected, 0},
        {"silence, self test", Fault::silence, Activity::selfTest, Outcome::notConnected, 0},
        {"no line feeds, recording", Fault::noLineFeed, Activity::recording, Outcome::notConnected, 0},
        {"no line feeds, self test", Fault::noLineFeed, Activity::selfTest, Outcome::notConnected, 0},
        {"split replies, recording", Fault::split, Activity::recording, Outcome::remote, 0},
        {"split replies, self test", Fault::split, Activity::selfTest, Outcome::remote, 0},
        {"garbage lines, recording", Fault::garbage, Activity::recording, Outcome::remote, 0},
        {"garbage lines, self test", Fault::garbage, Activity::selfTest, Outcome::remote, 0},
        {"front panel to local, recording", Fault::local, Activity::recording, Outcome::local, 0},
        {"front panel to local, self test", Fault::local, Activity::selfTest, Outcome::local, 0},
    };
    Bench bench;
    for (const Scenario& s : scenarios)
        runScenario(bench, s);
}

TEST(FaultsEndToEnd, LineLostWhileRecordingOrInASelfTest)
{
    const Scenario scenarios[] = {
        {"hang-up, recording", Fault::hangUp, Activity::recording, Outcome::notConnected, 1},
        {"hang-up, self test", Fault::hangUp, Activity::selfTest, Outcome::notConnected, 1},
        {"simulator restarted, recording", Fault::restart, Activity::recording, Outcome::reconnected, 1},
        {"simulator restarted, self test", Fault::restart, Activity::selfTest, Outcome::reconnected, 1},
    };
    Bench bench;
    for (const Scenario& s : scenarios)
        runScenario(bench, s);
}

} // namespace

#endif
