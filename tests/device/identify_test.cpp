/*
 * Tests how TSLDriver identifies an instrument on the scripted line. Identify sends "S0" unless it
 * is given a reply. It takes model code, channel count, version and serial from the reply. Codes 1
 * and 5 are accepted, connect and send "S12" for remote control; other codes are stored but
 * refused with a message. prepare() recreates the state after Open's probe, with an earlier
 * identity in the fields, so each row shows what it overwrites. Further tests cover the trace of a
 * non-identification reply, Open's failure and probe retries, reopening, and bounded nesting when
 * S12 is answered with another identification.
 */
#include "driverfixture.h"
#include "errors.h"
#include "localeguard.h"

#include <optional>

namespace {

using Strings = std::vector<std::string>;

// Shown as the single operator message when the model code is not one of the accepted ones.
const std::string refusal =
    "Unsupported device. Please download the appropriate software and instructions for your unit "
    "from the Orvantix website.";

class Identification : public DriverTest {
protected:
    // After Open's probe: line open, FConnected true; the fields hold an earlier identity.
    void prepare()
    {
        rebuild();
        openLine();
        driver->FConnected = true;
        driver->FRemote = true;
        driver->FModel = "old";
        driver->FChannelCount = 2;
        driver->FVersion = 9;
        driver->FSerialNumber = "OLD";
    }
};

} // namespace

TEST_F(Identification, Outcomes)
{
    struct Row {
        const char* name;
        std::optional<std::string> s0;  // reply to "S0", none: silent
        std::optional<std::string> s12; // reply to "S12", none: silent
        Strings commands;
        std::string model;
        int channels, version;
        std::string serial;
        bool connected, remote;
        Strings messages;
    };
    // "A0113SN0042" reads as code 01, one channel, version 3 and serial "SN0042". A short serial
    // keeps its line feed. A refused code stores everything but leaves local and disconnected. A
    // non-identification reply keeps the old fields. Silence disconnects but keeps remote. An S12
    // reply that is missing or "A11" still ends remote, while "A13" disconnects.
    const Row rows[] = {
        {"code 1", "A0113SN0042\n", "A12\n", {"S0", "S12"}, "Glimmercraft light source", 1, 3, "SN0042", true, true, {}},
        {"code 5", "a0545ZM0001\n", "a12\n", {"S0", "S12"}, "Zelk mini", 4, 5, "ZM0001", true, true, {}},
        {"no channels", "A0100SN0000\n", "A12\n", {"S0", "S12"}, "Glimmercraft light source", 0, 0, "SN0000", true, true, {}},
        {"S12 unanswered", "A0113SN0042\n", std::nullopt, {"S0", "S12"}, "Glimmercraft light source", 1, 3, "SN0042", true, true, {}},
        {"S12 says local", "A0113SN0042\n", "A11\n", {"S0", "S12"}, "Glimmercraft light source", 1, 3, "SN0042", true, true, {}},
        {"short serial", "A0113AB\n", "A12\n", {"S0", "S12"}, "Glimmercraft light source", 1, 3, "AB\n", true, true, {}},
        {"code 2", "A0213SN0042\n", {}, {"S0"}, "Corvo SLD Controller", 1, 3, "SN0042", false, false, {refusal}},
        {"code 3", "A0313SN0042\n", {}, {"S0"}, "Corvo-6 SLD Controller", 1, 3, "SN0042", false, false, {refusal}},
        {"code 4", "A0413SN0042\n", {}, {"S0"}, "Glimmercraft", 1, 3, "SN0042", false, false, {refusal}},
        {"code 6", "A0613SN0042\n", {}, {"S0"}, "Wavetraverse light source", 1, 3, "SN0042", false, false, {refusal}},
        {"code 7", "A0713SN0042\n", {}, {"S0"}, "UNKNOWN", 1, 3, "SN0042", false, false, {refusal}},
        {"code 0", "A0013SN0042\n", {}, {"S0"}, "UNKNOWN", 1, 3, "SN0042", false, false, {refusal}},
        {"not identification", "A219\n", {}, {"S0"}, "old", 2, 9, "OLD", false, false, {}},
        {"silent", std::nullopt, {}, {"S0"}, "old", 2, 9, "OLD", false, true, {}},
        // Exceptions end the identification; what was stored before stays.
        {"count not a digit", "A01x3SN0042\n", {}, {"S0"}, "Glimmercraft light source", 2, 9, "OLD", false, true, {}},
        {"count 9", "A0193SN0042\n", {}, {"S0"}, "Glimmercraft light source", 2, 9, "OLD", false, true, {}},
        {"count 5", "A0553SN0042\n", {}, {"S0"}, "Zelk mini", 2, 9, "OLD", false, true, {}},
        {"version missing", "A011\n", {}, {"S0"}, "Glimmercraft light source", 1, 9, "OLD", false, true, {}},
        {"S12 bad mode", "A0113SN0042\n", "A13\n", {"S0", "S12"}, "Glimmercraft light source", 1, 3, "SN0042", false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prepare();
        if (row.s0)
            fake->replyTo("S0", *row.s0);
        if (row.s12)
            fake->replyTo("S12", *row.s12);
        // Identify must absorb every exception itself: each row ends with one notification and the
        // line still open.
        EXPECT_NO_THROW(driver->Identify(""));
        EXPECT_EQ(fake->commands(), row.commands);
        EXPECT_EQ(driver->FModel, row.model);
        EXPECT_EQ(driver->FChannelCount, row.channels);
        EXPECT_EQ(driver->FVersion, row.version);
        EXPECT_EQ(driver->FSerialNumber, row.serial);
        EXPECT_EQ(driver->FConnected, row.connected);
        EXPECT_EQ(driver->FRemote, row.remote);
        EXPECT_EQ(messages, row.messages);
        EXPECT_EQ(notifications, 1);
        EXPECT_TRUE(driver->lineOpen());
    }
}

TEST_F(Identification, NotAnIdentificationReplyIsTraced)
{
    // The locale guard keeps the trace's date and time format the same wherever the test runs.
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    prepare();
    driver->FErrLog = true;
    driver->Identify("A219\n");
    // The given reply is traced with " !EOL" and CRLF, and no command is written, because Identify
    // sends "S0" only when no reply is given.
    EXPECT_EQ(trace(), "14.03.13 09:05:07 InintA219\n !EOL\r\n");
    EXPECT_TRUE(fake->writes().empty());
}

TEST_F(Identification, OneCharacterReplyIsNotAnIdentificationReply)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    prepare();
    driver->FErrLog = true;
    driver->FRemote = true;
    driver->FConnected = true;
    // A single character is too short to identify, so it is traced and the driver leaves both
    // remote and connected with one notification.
    driver->Identify("A");
    EXPECT_EQ(trace(), "14.03.13 09:05:07 InintA !EOL\r\n");
    EXPECT_FALSE(driver->FRemote);
    EXPECT_FALSE(driver->FConnected);
    EXPECT_EQ(notifications, 1);
}

TEST_F(Identification, GivenReplySendsNoQueryAndLocalControlDrainsFirst)
{
    prepare();
    fake->replyTo("S12", "A12\n");
    fake->arriveNow("leftover");
    // Given an identification reply, the driver sends only "S12". The leftover bytes are drained,
    // and one sleep of 210 is recorded.
    driver->HandleReply("A0523XY0001\n");
    EXPECT_EQ(fake->commands(), Strings{"S12"});
    EXPECT_EQ(fake->pendingBytes(), 0);
    EXPECT_EQ(driver->FModel, "Zelk mini");
    EXPECT_EQ(driver->FChannelCount, 2);
    EXPECT_EQ(clock->sleeps(), std::vector<int>{210});
    EXPECT_EQ(notifications, 1);
}

TEST_F(Identification, NotificationUnsetIsFine)
{
    prepare();
    // With no handler set, the identification still completes and connects.
    driver->FOnChange = nullptr;
    fake->replyTo("S0", "A0113SN0042\n");
    fake->replyTo("S12", "A12\n");
    driver->Identify("");
    EXPECT_TRUE(driver->FConnected);
}

TEST_F(Identification, OpenCannotOpenShowsMessageOnly)
{
    fake->failOpen("No such file or directory");
    // A failed open shows only the message. It sends no notification and writes nothing, but the
    // port name is still stored.
    driver->Open("ttyUSB7");
    EXPECT_EQ(messages, Strings{"Can't open ttyUSB7  \rNo such file or directory"});
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(fake->writes().empty());
    EXPECT_FALSE(driver->FConnected);
    EXPECT_FALSE(driver->lineOpen());
    EXPECT_EQ(driver->FPortName, "ttyUSB7");
    EXPECT_EQ(fake->openedName(), "ttyUSB7");
}

TEST_F(Identification, ProbeTwoTries)
{
    const std::string id = "A0113SN0042\n";
    struct Row {
        const char* name;
        std::vector<std::string> s0Replies; // one per "S0" in order; "" for silence
        Strings commands;
        std::vector<int> sleeps;
        Strings messages;
        bool connected;
    };
    // Open probes with "S0" up to twice before Identify sends its own "S0". A six-byte reply
    // counts as no answer, while a seven-byte one counts. After two failed probes the message "No
    // valid device in ttyS1" appears, but Identify still runs and may connect. The sleeps are the
    // fake clock's record, in order.
    const Row rows[] = {
        {"first probe answered", {id, id}, {"S0", "S0", "S12"}, {1000, 20, 200}, {}, true},
        {"second probe answered", {"", id, id}, {"S0", "S0", "S0", "S12"}, {1000, 1000, 20, 200}, {}, true},
        {"six bytes twice", {"A0113\n", "A0113\n", id}, {"S0", "S0", "S0", "S12"}, {1000, 1000, 20, 200},
         {"No valid device in ttyS1"}, true},
        {"seven bytes", {"A0113S\n", id}, {"S0", "S0", "S12"}, {1000, 20, 200}, {}, true},
        {"silent", {}, {"S0", "S0", "S0"}, {1000, 1000, 20, 20, 1000}, {"No valid device in ttyS1"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rebuild();
        clock->clearSleeps();
        for (const std::string& reply : row.s0Replies)
            fake->replyTo("S0", reply);
        fake->replyTo("S12", "A12\n");
        driver->Open("ttyS1");
        EXPECT_EQ(fake->commands(), row.commands);
        EXPECT_EQ(clock->sleeps(), row.sleeps);
        EXPECT_EQ(messages, row.messages);
        EXPECT_EQ(driver->FConnected, row.connected);
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(fake->pendingBytes(), 0);
        EXPECT_TRUE(driver->lineOpen());
    }
}

TEST_F(Identification, ProbeCountFailureCountsAsNone)
{
    // FRemote is true, so Open drains nothing, and the single failing byte count falls on the
    // first probe.
    driver->FRemote = true; // nothing is drained, so only the probe's own count fails
    fake->failBytesWaiting("Input/output error", 1);
    // The failed count is treated as no answer, so the error reaches neither the caller nor the
    // operator as anything other than the usual "No valid device" message.
    EXPECT_NO_THROW(driver->Open("ttyS1"));
    EXPECT_EQ(messages, Strings{"No valid device in ttyS1"});
    EXPECT_EQ(fake->commands(), (Strings{"S0", "S0", "S0"}));
    EXPECT_FALSE(driver->FConnected);
    EXPECT_EQ(notifications, 1);
}

TEST_F(Identification, OpenAgainClosesFirst)
{
    // Starts with an open, connected line under remote control, so Open must first hand control
    // back with "S11", then close and reopen.
    openLine();
    driver->FConnected = true;
    driver->FRemote = true;
    fake->replyTo("S0", "A0113SN0042\n", 0, -1);
    fake->replyTo("S12", "A12\n");
    driver->Open("ttyS2");
    const Strings expected{"S11", "S0", "S0", "S12"};
    EXPECT_EQ(fake->commands(), expected);
    EXPECT_EQ(fake->closeCount(), 1);
    EXPECT_EQ(fake->openCount(), 2);
    // The first recorded sleep is 10, which comes before any probe of the new port.
    EXPECT_EQ(clock->sleeps().front(), 10);
    EXPECT_TRUE(driver->FConnected);
    EXPECT_TRUE(driver->FRemote);
    EXPECT_FALSE(driver->FEmulation);
    EXPECT_EQ(driver->FPortName, "ttyS2");
}

TEST_F(Identification, InstrumentAnsweringS12WithIdentificationDoesNotNestWithoutEnd)
{
    prepare();
    fake->replyTo("S0", "A0141SN0042\n");
    fake->replyTo("S12", "A0141SN0042\n", 0, -1);
    std::vector<bool> nested;
    driver->FOnChange = [&](TSLDriver& d) {
        ++notifications;
        // Records, for each notification, whether it came from inside a nested identification.
        nested.push_back(d.identificationNested());
    };
    driver->Identify("");
    // Three nested identifications at most, each sending one "S12"; the outermost one ends
    // connected and under remote control as after any accepted identification.
    const std::vector<std::string> expected{"S0", "S12", "S12", "S12"};
    EXPECT_EQ(fake->commands(), expected);
    EXPECT_TRUE(driver->FConnected);
    EXPECT_TRUE(driver->FRemote);
    EXPECT_EQ(notifications, 4);
    // Innermost first (the one that fails); only the outermost notification is not nested.
    EXPECT_EQ(nested, (std::vector<bool>{true, true, true, false}));
}
