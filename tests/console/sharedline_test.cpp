// The polling cycle sharing the line with the recorder and the self test: a reply they take
// away, and a line failure that any of them meets first. Scripted line, fake clock.
#include "consolefixture.h"

#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A one-channel instrument in local or remote control that answers every poll, parameter read
// and identification.
void answerEverything(ConsoleFixture& t, bool remote = true)
{
    t.line->replyTo("S0", ConsoleFixture::identification('1', 1), 0, -1);
    t.line->replyTo("S12", "A12\n", 0, -1);
    t.line->replyTo("S10", remote ? "A12\n" : "A11\n", 0, -1);
    t.line->replyTo("S20", ConsoleFixture::status(1), 0, -1);
    for (int p = 1; p <= 6; ++p)
        t.line->replyTo("S31" + std::to_string(p), "A31" + std::to_string(p) + "0300100\n", 0, -1);
}

struct Exchange {
    const char* name;
    std::function<void(ConsoleFixture&)> run;
};

const Exchange exchanges[] = {
    {"recorder tick", [](ConsoleFixture& t) { t.form->Timer3Timer(); }},
    {"self test", [](ConsoleFixture& t) { t.form->ReportButtonClick(); }},
    {"poll tick", [](ConsoleFixture& t) { t.tick(); }},
};

TEST(SharedLine, ReplyTakenByRecorderOrSelfTestLeavesNothingToTimeOut)
{
    // In local control a time-out would re-identify, and identification takes remote control.
    for (const Exchange& e : {exchanges[0], exchanges[1]}) {
        SCOPED_TRACE(e.name);
        ConsoleFixture t;
        t.start('1', 1);
        answerEverything(t, false);
        EXPECT_EQ(t.ticks(3), (std::vector<std::string>{"S20", "S10", ""}));
        EXPECT_EQ(t.tick(), "S10");
        ASSERT_TRUE(t.form->FWaiting);

        e.run(t); // its first read takes the control-mode reply

        EXPECT_FALSE(t.form->FWaiting);
        const auto after = t.ticks(2 * TMainForm::replyTimeoutTicks);
        EXPECT_EQ(after[1], "S10") << "the cycle sends afresh";
        EXPECT_EQ(std::count(after.begin(), after.end(), "S12"), 0);
        EXPECT_TRUE(t.form->FDriver->FConnected);
        EXPECT_FALSE(t.form->FDriver->FRemote);
        EXPECT_TRUE(t.messages.empty());
    }
}

TEST(SharedLine, LineFailureIsShownOnceWhicheverExchangeMeetsItFirst)
{
    for (const Exchange& first : exchanges) {
        SCOPED_TRACE(first.name);
        ConsoleFixture t;
        t.start('1', 1);
        answerEverything(t);
        t.ticks(2);
        t.line->failBytesWaiting("Input/output error", 5);

        first.run(t);
        ASSERT_EQ(t.messages.size(), 1u);
        EXPECT_EQ(t.messages[0], "Input/output error; 5");
        EXPECT_FALSE(t.form->FDriver->FConnected);
        EXPECT_FALSE(t.form->Timer1->isActive());
        EXPECT_EQ(t.form->windowTitle(), "No valid device");

        // The line keeps failing: recorder ticks and the polling ticks they restart stay quiet.
        for (int i = 0; i < 3; ++i) {
            t.form->Timer3Timer();
            t.tick();
        }
        EXPECT_EQ(t.messages.size(), 1u);
        EXPECT_FALSE(t.form->Timer1->isActive());
        EXPECT_EQ(t.fileText("Glimmercraft.dat"), "");

        // Once an instrument is identified again, the next failure is news again.
        t.line->clearFailures();
        t.scriptConnection('1', 1);
        t.form->SettingsButton->click();
        ASSERT_TRUE(t.form->FDriver->FConnected);
        t.line->failBytesWaiting("Input/output error", 5);
        t.tick();
        t.tick();
        EXPECT_EQ(t.messages.size(), 2u);
    }
}

} // namespace
