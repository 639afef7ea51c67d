// The parameter recorder: the data file's lines, the interval box, and the polling timer
// around a tick, on a scripted line and a fake clock.
#include "consolefixture.h"
#include "localeguard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Scripts one answer to every parameter read: raw value c * 1000 + p.
void answerParameters(ConsoleFixture& t, int channels)
{
    // Reads are scripted channel outer, parameter inner, the order the recorder sends them;
    // channel 2 parameter 1 answers with raw value 2001.
    for (int c = 1; c <= channels; ++c)
        for (int p = 1; p <= 6; ++p)
            t.line->replyTo("S3" + std::to_string(c) + std::to_string(p), paramReply(channels, c, p, c * 1000 + p));
}

// Makes the fake clock read `when` now.
void setNow(ConsoleFixture& t, const QDateTime& when)
{
    // The clock reads base plus elapsed time, so moving the base back by what has elapsed lands on
    // `when`: with 300 ms elapsed and `when` 09:05:07.000, the base becomes 09:05:06.700.
    t.clock->setBase(when.addMSecs(-t.clock->elapsedMs()));
}

// Returns the commands sent after the first `before`; `before` must not exceed the number sent so
// far.
std::vector<std::string> sentSince(const ConsoleFixture& t, std::size_t before)
{
    const auto all = t.line->commands();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

// Runs every case under the German locale, with the data file in the fixture's own directory.
class RecorderTest : public ::testing::Test, public ConsoleFixture {
protected:
    LocaleGuard locale{QLocale(QLocale::German, QLocale::Germany)};
    const QString dataPath = dir.filePath("Glimmercraft.dat");
};

TEST(RecorderLine, HoldsTimeStampAndEveryParameterChannelsOuter)
{
    const LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* name;
        int channels;
        QTime time;
        std::string expected;
    };
    // Raw values 1002 and 1003 are written divided by ten with the German decimal comma, as 100,2
    // and 100,3; the date is day.month.two-digit-year.
    const Case cases[] = {
        {"one channel", 1, QTime(9, 5, 7), "14.03.13 09:05:07;1001;100,2;100,3;1004;1005;1006;\r\n"},
        {"four channels", 4, QTime(23, 59, 59),
         "14.03.13 23:59:59;1001;100,2;100,3;1004;1005;1006;2001;200,2;200,3;2004;2005;2006;"
         "3001;300,2;300,3;3004;3005;3006;4001;400,2;400,3;4004;4005;4006;\r\n"},
        {"midnight writes the date alone", 1, QTime(0, 0, 0), "14.03.13;1001;100,2;100,3;1004;1005;1006;\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture t;
        t.start('1', c.channels);
        // Set after start, so the recorder's time stamp is exactly this date and time.
        setNow(t, QDateTime(QDate(2013, 3, 14), c.time));
        answerParameters(t, c.channels);
        // The reply to the polling cycle's last command waits on the line; the tick drops it.
        t.line->arriveNow(ConsoleFixture::status(c.channels));
        // Polling is stopped by hand so that the check below shows the recorder tick restarting
        // it.
        t.form->Timer1->stop();
        // Only commands sent from here on are compared, leaving out those of the connection and
        // the polling cycle.
        const std::size_t before = t.line->commands().size();

        // The timer slot is called directly, so one recorder tick runs now without waiting for the
        // interval.
        t.form->Timer3Timer();

        EXPECT_EQ(t.fileText("Glimmercraft.dat"), c.expected);
        std::vector<std::string> reads;
        for (int ch = 1; ch <= c.channels; ++ch)
            for (int p = 1; p <= 6; ++p)
                reads.push_back("S3" + std::to_string(ch) + std::to_string(p));
        // Six reads per channel: four channels give 24 commands, S311 through S346.
        EXPECT_EQ(sentSince(t, before), reads);
        EXPECT_TRUE(t.form->Timer1->isActive());
        EXPECT_TRUE(t.messages.empty());
    }
}

// Two ticks give two lines; after the file is removed, the next tick creates it anew with a single
// line ending in CR LF.
TEST_F(RecorderTest, EveryTickAppendsAndADeletedFileIsCreatedAgain)
{
    start('1', 1);
    answerParameters(*this, 1);
    form->Timer3Timer();
    answerParameters(*this, 1);
    form->Timer3Timer();
    const std::string text = fileText("Glimmercraft.dat");
    // Each line ends in "\r\n", so counting line feeds counts lines.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;

    ASSERT_TRUE(QFile::remove(dataPath));
    answerParameters(*this, 1);
    form->Timer3Timer();
    const std::string again = fileText("Glimmercraft.dat");
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
    EXPECT_EQ(again.substr(again.size() - 2), "\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecorderTest, WithoutAnInstrumentNothingIsWrittenAndPollingIsRestarted)
{
    // With nothing scripted, identification fails and polling stops; the recorder tick below must
    // restart it.
    form->FormShow(); // nothing answers the probe
    ASSERT_FALSE(form->FDriver->FConnected);
    ASSERT_FALSE(form->Timer1->isActive());
    const std::size_t before = line->commands().size();
    form->Timer3Timer();
    EXPECT_FALSE(QFile::exists(dataPath));
    EXPECT_TRUE(sentSince(*this, before).empty());
    EXPECT_TRUE(form->Timer1->isActive());
}

// The cases share one connected fixture; each clears the messages first and removes the data file
// last, so the next case starts from no file.
TEST_F(RecorderTest, FailedTickLeavesPollingStoppedUntilATickCompletes)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> repair;
        const char* message;
        bool disconnects; // a failed line leaves no instrument identified
    };
    // A directory under the data file's name makes the file fail to open; the line failure is
    // expected to show its text and code as "Input/output error; 5".
    const Case cases[] = {
        {"data file cannot be written", [&] { QDir(dir.path()).mkdir("Glimmercraft.dat"); },
         [&] { QDir(dir.path()).rmdir("Glimmercraft.dat"); }, "Glimmercraft.dat", false},
        {"line state cannot be read", [&] { line->failBytesWaiting("Input/output error", 5); },
         [&] { line->clearFailures(); }, "Input/output error; 5", true},
    };
    start('1', 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        answerParameters(*this, 1);
        c.breakIt();
        // A tick falling due while the error is being shown must not start inside it.
        std::size_t sentDuringMessage = 0;
        // Runs while the error box is open; a nested recorder tick must send nothing.
        duringMessage = [&] {
            const std::size_t before = line->commands().size();
            form->Timer3Timer();
            sentDuringMessage = line->commands().size() - before;
        };
        ASSERT_TRUE(form->Timer1->isActive());
        form->Timer3Timer();
        duringMessage = nullptr;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(sentDuringMessage, 0u);
        // After a failed tick polling stays stopped, until a later tick completes.
        EXPECT_FALSE(form->Timer1->isActive());

        c.repair();
        answerParameters(*this, 1);
        // With the fault repaired the tick succeeds, adds no message and restarts polling.
        form->Timer3Timer();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->FDriver->FConnected, !c.disconnects);
        if (c.disconnects) {
            // The polling tick the recorder started identifies the instrument again; the
            // next recorder tick writes.
            EXPECT_FALSE(QFileInfo::exists(dataPath));
            // Only the failed-line case lost its instrument, so it is identified again before the
            // file can be written.
            scriptConnection('1', 1);
            tick();
            ASSERT_TRUE(form->FDriver->FConnected);
            answerParameters(*this, 1);
            form->Timer3Timer();
        }
        EXPECT_TRUE(QFileInfo(dataPath).isFile());
        QFile::remove(dataPath);
    }
}

TEST(RecorderInterval, EntriesAreCheckedAndApplied)
{
    struct Case {
        const char* name;
        std::vector<const char*> typed;
        const char* text;   // what the box holds afterwards
        int intervalMs;
        bool overflow;
    };
    // The entry counts seconds: 2147483 times 1000 is 2147483000, under the int limit 2147483647,
    // while 2147484 times 1000 is 2147484000, over it, so it is reported as an overflow and the
    // previous 7000 ms stays in force.
    const Case cases[] = {
        {"empty box refilled with the default", {""}, "1", 1000, false},
        {"negative refilled", {"-5"}, "1", 1000, false},
        {"letters refilled", {"12a"}, "1", 1000, false},
        {"refilled with the interval in force", {"3", ""}, "3", 3000, false},
        {"each key applies", {"1", "12"}, "12", 12000, false},
        {"zero accepted", {"0"}, "0", 0, false},
        {"largest accepted", {"2147483"}, "2147483", 2147483000, false},
        {"next one overflows, interval kept, text as typed", {"7", "2147484"}, "2147484", 7000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture t;
        // Each text is put in the box in turn, as keys would change it, and each change is checked
        // and applied.
        for (const char* text : c.typed)
            t.form->Edit1->setText(QString::fromLatin1(text));
        EXPECT_EQ(t.form->Edit1->text().toStdString(), c.text);
        EXPECT_EQ(t.form->Timer3->interval(), c.intervalMs);
        // Entering an interval alone never starts the recorder.
        EXPECT_FALSE(t.form->Timer3->isActive());
        ASSERT_EQ(t.messages.size(), c.overflow ? 1u : 0u);
        if (c.overflow) {
            EXPECT_NE(t.messages[0].find("overflow"), std::string::npos) << t.messages[0];
        }
    }
}

TEST(RecorderSwitch, TickingStartsTheTimerAtTheEnteredIntervalButNeverAtZero)
{
    struct Case {
        const char* text;
        bool ticks;
        int intervalMs;
    };
    // "0" is accepted as the interval, but switching on then leaves the timer stopped.
    const Case cases[] = {{"5", true, 5000}, {"0", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConsoleFixture t;
        t.form->Edit1->setText(QString::fromLatin1(c.text));
        t.form->CheckBox1->setChecked(true);
        EXPECT_EQ(t.form->Timer3->isActive(), c.ticks);
        EXPECT_EQ(t.form->Timer3->interval(), c.intervalMs);
        // The box is locked while the recorder runs and unlocked when it stops.
        EXPECT_FALSE(t.form->Edit1->isEnabled());

        t.form->CheckBox1->setChecked(false);
        EXPECT_FALSE(t.form->Timer3->isActive());
        EXPECT_TRUE(t.form->Edit1->isEnabled());
        EXPECT_TRUE(t.messages.empty());
    }
}

TEST(RecorderSwitch, AnIntervalThatOverflowsKeepsTheRecorderOff)
{
    ConsoleFixture t;
    t.form->Edit1->setText("2147484");
    // Typing the overflowing value already reports it; clearing leaves only what the switch
    // reports.
    t.messages.clear();
    t.form->CheckBox1->setChecked(true);
    ASSERT_EQ(t.messages.size(), 1u);
    // The switch is turned back off instead of running at a wrong interval.
    EXPECT_FALSE(t.form->CheckBox1->isChecked());
    EXPECT_FALSE(t.form->Timer3->isActive());
    EXPECT_TRUE(t.form->Edit1->isEnabled());
}

TEST(RecorderSwitch, NextStartRestoresTheIntervalButNotTheSwitch)
{
    ConsoleFixture first;
    first.start();
    first.form->Edit1->setText("7");
    first.form->CheckBox1->setChecked(true);
    first.form->FormClose(); // saves the window's state

    ConsoleFixture next;
    // The second fixture starts from the first one's settings file, so only saved state carries
    // over: the interval does, the switch does not.
    ASSERT_TRUE(QFile::copy(first.dir.filePath("glimmercraft.ini"), next.dir.filePath("glimmercraft.ini")));
    next.start();
    EXPECT_EQ(next.form->Edit1->text(), "7");
    EXPECT_EQ(next.form->Timer3->interval(), 7000);
    EXPECT_FALSE(next.form->CheckBox1->isChecked());
    EXPECT_FALSE(next.form->Timer3->isActive());
    EXPECT_TRUE(next.form->Edit1->isEnabled());
}

} // namespace
