// The polling cycle driven tick by tick on a scripted line and a fake clock.
#include "consolefixture.h"

#include <QLabel>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Ticks = std::vector<std::string>;

// An instrument in remote control that answers every control-mode and status poll at once.
void answerPolls(ConsoleFixture& t, int channels = 4)
{
    t.line->replyTo("S10", "A12\n", 0, -1);
    t.line->replyTo("S20", ConsoleFixture::status(channels), 0, -1);
}

class PollingTest : public ::testing::Test, public ConsoleFixture {};

TEST(PollingCadence, FollowsControlModeViewAndRequests)
{
    struct Case {
        const char* name;
        bool serviceView;
        std::function<void(ConsoleFixture&)> script;
        Ticks expected;
    };
    const Case cases[] = {
        {"remote", false, [](ConsoleFixture& t) { answerPolls(t); }, {"S20", "S10", "S20", "S10", "S20", "S10"}},
        {"remote, service view", true,
         [](ConsoleFixture& t) {
             t.line->replyTo("S10", "A12\n", 0, -1);
             t.line->replyTo("S311", "A31103030303" "00123\n", 0, -1);
         },
         {"S311", "S10", "S311", "S10"}},
        {"local from the first control-mode reply on", false,
         [](ConsoleFixture& t) {
             t.line->replyTo("S10", "A11\n", 0, -1);
             t.line->replyTo("S20", ConsoleFixture::status(4), 0, -1);
         },
         {"S20", "S10", "", "S10", "", "S10"}},
        {"a channel request replaces one poll", false,
         [](ConsoleFixture& t) {
             answerPolls(t);
             t.line->replyTo("S22", ConsoleFixture::status(4));
             t.form->FChannelRequest = 2;
         },
         {"S22", "S10", "S20", "S10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture t;
        if (c.serviceView)
            t.setting("SERVICEVIEW", "1");
        t.start();
        c.script(t);
        EXPECT_EQ(t.ticks(static_cast<int>(c.expected.size())), c.expected);
        EXPECT_TRUE(t.messages.empty());
    }
}

TEST_F(PollingTest, ParameterPollFollowsChannelSelectorAndTab)
{
    setting("SERVICEVIEW", "1");
    start('1', 2);
    line->replyTo("S10", "A12\n", 0, -1);
    line->replyTo("S324", "A3240303" "00777\n", 0, -1);
    form->RadioGroup1->setItemIndex(1);
    form->ParametersTabSet->setCurrentIndex(3);
    EXPECT_EQ(ticks(2), (Ticks{"S324", "S10"}));
    EXPECT_EQ(form->FDriver->channel(2).param(4).RawValue, 777);
    EXPECT_EQ(form->Label1->text(), "777");

    // A channel the instrument does not have is polled all the same.
    form->RadioGroup1->setItemIndex(3);
    EXPECT_EQ(tick(), "S344");
}

TEST_F(PollingTest, ReplyInPiecesIsHandledOnceWithEverythingRead)
{
    start();
    form->FDriver->FErrLog = true;
    line->replyTo("S10", "A12\n", 0, -1);
    EXPECT_EQ(tick(), "S20");
    // Status 11 (TEC good, SLD on, SLD error) for all four channels, in three pieces.
    line->arriveNow("A211");
    EXPECT_EQ(tick(), "");
    line->arriveNow("1111");
    EXPECT_EQ(tick(), "");
    EXPECT_FALSE(form->FDriver->channel(4).FSldError);
    line->arriveNow("11\nA1");
    EXPECT_EQ(tick(), "S10"); // the next command goes out in the same tick
    EXPECT_TRUE(form->FDriver->channel(4).FSldError);
    EXPECT_TRUE(form->FReply.empty());
    EXPECT_EQ(form->FTicks, 0);

    // The decoder gets the whole accumulated text, including what follows the line feed:
    // a reply that is not one is traced whole, once.
    EXPECT_EQ(tick(), "S20");
    line->arriveNow("zz");
    EXPECT_EQ(tick(), "");
    line->arriveNow("y\nA");
    EXPECT_EQ(tick(), "S10");
    tick();
    const std::string trace = traceText();
    const auto first = trace.find(" Inintzzy\nA !EOL");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find("Inintzzy", first + 2), std::string::npos) << trace;
}

TEST_F(PollingTest, TimeOutFiresOnTheHundredAndFirstWaitingTick)
{
    start();
    form->FDriver->FErrLog = true;
    EXPECT_EQ(tick(), "S20"); // never answered in full
    line->arriveNow("A2");
    for (int waiting = 1; waiting <= 100; ++waiting)
        ASSERT_EQ(tick(), "") << "waiting tick " << waiting;
    EXPECT_TRUE(form->FDriver->FConnected);
    EXPECT_EQ(form->FTicks, 100);
    EXPECT_EQ(traceText().find("timeout"), std::string::npos);

    EXPECT_EQ(tick(), "");
    EXPECT_FALSE(form->FDriver->FConnected);
    EXPECT_FALSE(form->FWaiting);
    EXPECT_EQ(form->FTicks, 0);
    EXPECT_NE(traceText().find(" timeout A2 !EOL\r\n"), std::string::npos);
    EXPECT_FALSE(form->Panel6->isVisibleTo(form.get()));
    EXPECT_EQ(form->windowTitle(), "Glimmercraft light source-Q   #123456  v.3");
    EXPECT_TRUE(form->Timer1->isActive());

    // The next tick tries to identify; the silent instrument leaves polling stopped.
    EXPECT_EQ(tick(), "S0");
    EXPECT_EQ(form->windowTitle(), "No valid device");
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PollingTest, PartialReplyOfATimedOutCommandDoesNotSpoilTheNextReply)
{
    start();
    EXPECT_EQ(tick(), "S20");
    line->arriveNow("A2");
    ticks(101);
    ASSERT_FALSE(form->FDriver->FConnected);
    scriptConnection();
    answerPolls(*this);
    EXPECT_EQ(ticks(3), (Ticks{"S0,S12,S10", "S20", "S10"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(form->FDriver->FConnected);
}

// Found by the polling-cycle fuzz target: a reconnect from the Settings button while a reply was
// half read kept the partial text and the ticks already waited.
TEST_F(PollingTest, ReconnectGivesUpTheOutstandingReplyAndItsWaitingTicks)
{
    start();
    line->replyTo("S10", "A12\n", 0, -1);
    EXPECT_EQ(tick(), "S20");
    line->arriveNow("A2");
    ticks(60);
    ASSERT_TRUE(form->FWaiting);

    scriptConnection();
    form->SettingsButton->click();
    EXPECT_FALSE(form->FWaiting);
    EXPECT_EQ(form->FTicks, 0);
    EXPECT_EQ(form->FReply, "");

    // The first reply on the new connection decodes on its own.
    EXPECT_EQ(ticks(2), (Ticks{"S10", "S20"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(form->FDriver->FRemote);
    // The unanswered S20 gets the full hundred waiting ticks.
    ticks(100);
    EXPECT_TRUE(form->FDriver->FConnected);
    tick();
    EXPECT_FALSE(form->FDriver->FConnected);
}

// Found by the polling-cycle fuzz target: an instrument answering "S12" with its identification
// line makes identifications nest; the innermost fails, the outer ones connect. The failure
// stopped polling for good while the window showed the instrument connected.
TEST(NestedIdentification, LeavesAConnectedWindowPolling)
{
    struct Case {
        const char* name;
        bool duringPolling; // else at start-up
    };
    for (const Case c : {Case{"at start-up", false}, Case{"an identification line as a status reply", true}}) {
        SCOPED_TRACE(c.name);
        ConsoleFixture t;
        if (c.duringPolling) {
            t.start();
            ASSERT_EQ(t.tick(), "S20");
            t.line->arriveNow(ConsoleFixture::identification('1', 4));
        } else {
            t.line->replyTo("S0", ConsoleFixture::identification('1', 4), 0, 2);
        }
        t.line->replyTo("S12", ConsoleFixture::identification('1', 4), 0, 3);
        t.line->replyTo("S12", "A12\n", 0, -1);
        t.line->replyTo("S10", "A12\n", 0, -1);
        if (c.duringPolling)
            t.tick();
        else
            t.form->FormShow();

        EXPECT_TRUE(t.form->FDriver->FConnected);
        EXPECT_TRUE(t.form->Timer1->isActive());
        EXPECT_EQ(t.form->windowTitle(), "Glimmercraft light source-Q   #123456  v.3");
        EXPECT_TRUE(t.messages.empty()) << t.messages.front();
    }
}

TEST_F(PollingTest, RequestsAreServedModeThenChannelThenHighPowerOnePerRequestTurn)
{
    start();
    answerPolls(*this);
    line->replyTo("S11", "A12\n", 0, -1); // this instrument stays in remote control
    line->replyTo("S23", status(4), 0, -1);
    line->replyTo("S41", status(4), 0, -1);
    form->SLD1BitBtn->click();
    form->SLD3BitBtn->click(); // the last click wins
    form->FHPRequest = true;
    form->RemoteBitBtn->click();
    EXPECT_EQ(ticks(8), (Ticks{"S11", "S10", "S23", "S10", "S41", "S10", "S20", "S10"}));
}

TEST_F(PollingTest, HighPowerButtonOnOneChannelSendsOneToggleForTwoClicks)
{
    start('5', 1);
    answerPolls(*this, 1);
    line->replyTo("S41", "A403\n", 0, -1);
    form->SLDsBitBtn->click(); // "HP Mode": tag 0
    form->SLDsBitBtn->click();
    EXPECT_EQ(form->FChannelRequest, -1);
    EXPECT_EQ(ticks(4), (Ticks{"S41", "S10", "S20", "S10"}));
}

TEST_F(PollingTest, LocalControlHoldsChannelRequestsAndIdentificationDropsThem)
{
    start();
    line->replyTo("S10", "A11\n"); // the operator took local control at the front panel
    line->replyTo("S20", status(4), 0, -1);
    EXPECT_EQ(ticks(2), (Ticks{"S20", "S10"}));
    form->FChannelRequest = 2;
    form->FHPRequest = true;
    EXPECT_EQ(tick(), ""); // local: channel and high power wait
    EXPECT_FALSE(form->FDriver->FRemote);

    form->FModeRequest = true; // served in local control too, as S12
    line->replyTo("S10", "A11\n");
    line->replyTo("S12", identification('1', 4)); // answered by an identification reply
    line->replyTo("S12", "A12\n");
    EXPECT_EQ(ticks(2), (Ticks{"S10", "S12"}));
    // Re-identification (which sends its own S12) drops the channel request; the high-power
    // request survives and goes out on the next request turn.
    line->replyTo("S10", "A12\n", 0, -1);
    line->replyTo("S41", status(4));
    EXPECT_EQ(ticks(3), (Ticks{"S12,S10", "S41", "S10"}));
    EXPECT_EQ(form->FChannelRequest, -1);
    EXPECT_FALSE(form->FHPRequest);
}

TEST_F(PollingTest, SerialNumberEntryWaitsForTheOutstandingReplyAndStripsControlCharacters)
{
    start();
    answerPolls(*this);
    EXPECT_EQ(tick(), "S20");
    form->BitBtn1->click();

    bool replyHandledFirst = false;
    bool timerStopped = false;
    std::string reentered = "not called";
    answer = [&](const Prompt&) {
        replyHandledFirst = !form->FWaiting && form->FDriver->channel(1).FSldGood;
        timerStopped = !form->Timer1->isActive();
        reentered = tick(); // a tick delivered while the box is open does nothing
        return std::string("AB12\r\n34");
    };
    form->FDriver->channel(1).FSldGood = false; // the pending S20 reply sets it again
    line->replyTo("#SAB1234", identification('1', 4));
    line->replyTo("S12", "A12\n");
    EXPECT_EQ(tick(), "#SAB1234,S12,S10");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, form->windowTitle().toStdString());
    EXPECT_EQ(prompts[0].prompt, "Enter Serial number");
    EXPECT_EQ(prompts[0].value, "123456");
    EXPECT_TRUE(replyHandledFirst);
    EXPECT_TRUE(timerStopped);
    EXPECT_EQ(reentered, "");
    EXPECT_FALSE(form->FSerialRequest);
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(PollingTest, CancelledSerialNumberBoxSendsTheCurrentNumber)
{
    start();
    form->FSerialRequest = true;
    line->replyTo("#S123456", identification('1', 4));
    line->replyTo("S12", "A12\n");
    EXPECT_EQ(tick(), "#S123456,S12,S20");
    EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(PollingTest, FailedSerialNumberExchangeStillResumesPolling)
{
    start();
    form->FSerialRequest = true;
    line->replyTo("#S123456", "A3\n"); // too short for the parameter reply it claims to be
    tick();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(form->FSerialRequest);
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(PollingTest, SerialLineErrorIsShownOnceAndSettingsReconnects)
{
    start();
    answerPolls(*this);
    EXPECT_EQ(tick(), "S20");
    line->failBytesWaiting("Input/output error", 5);
    tick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Input/output error"), std::string::npos);
    EXPECT_FALSE(form->FDriver->FConnected);
    EXPECT_FALSE(form->FWaiting);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->windowTitle(), "No valid device");
    EXPECT_FALSE(form->Panel6->isVisibleTo(form.get()));
    tick();
    EXPECT_EQ(messages.size(), 1u);

    line->clearFailures();
    scriptConnection();
    form->SettingsButton->click();
    EXPECT_EQ(chooser.reconnects, 1);
    EXPECT_TRUE(form->FDriver->FConnected);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->windowTitle(), "Glimmercraft light source-Q   #123456  v.3");
    EXPECT_EQ(ticks(2), (Ticks{"S10", "S20"}));
}

TEST_F(PollingTest, UndecodableReplyIsReportedOnceWithoutTicksMeanwhileAndPollingGoesOn)
{
    start();
    line->replyTo("S20", status(4), 0, -1);
    line->replyTo("S10", "A13\n"); // neither local nor remote
    line->replyTo("S10", "A12\n", 0, -1);
    std::string duringBox = "not called";
    duringMessage = [&] { duringBox = tick(); };
    EXPECT_EQ(ticks(3), (Ticks{"S20", "S10", ""}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error A13\n");
    EXPECT_EQ(duringBox, "");
    EXPECT_EQ(ticks(3), (Ticks{"S20", "S10", "S20"}));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(PollingTest, NothingHappensBeforeFormShowHasFinished)
{
    line->replyTo("S0", identification('1', 4), 0, -1);
    EXPECT_EQ(tick(), "");
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->windowTitle(), "MainForm");
    EXPECT_EQ(form->FChannelRequest, 0);
}

} // namespace
