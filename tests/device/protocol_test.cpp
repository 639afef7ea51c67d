/*
 * Tests the TSLDriver protocol layer against the scripted line and clock of the DriverTest
 * fixture. It covers how long each command waits before reading and how many reads a reply gets.
 * It also covers how status, parameter, selection and control-mode replies are decoded into
 * channels and selection fields. Further tests check which malformed replies raise which errors
 * and how HandleReply routes a reply by the digit after its leading letter. Each table row starts
 * with connect, which rebuilds the driver so rows share no state.
 */
#include "driverfixture.h"
#include "errors.h"
#include "localeguard.h"

#include <functional>
#include <utility>

namespace {

class Protocol : public DriverTest {
protected:
    // An open line, a connected instrument under remote control with `channels` channels.
    void connect(int channels)
    {
        // Sets the connection state directly on a freshly built driver and line.
        rebuild();
        openLine();
        driver->FConnected = true;
        driver->FRemote = true;
        driver->FChannelCount = channels;
    }
};

struct Flags {
    bool tec, sld, limit, error, mode;
    // The defaulted comparison checks all five flags, so one differing flag fails an EXPECT_EQ.
    bool operator==(const Flags&) const = default;
};

Flags flagsOf(const TSLDChannel& c)
{
    return {c.FTecGood, c.FSldGood, c.FLimit, c.FSldError, c.FMode};
}

// Decodes the status into a default channel, giving the flags a driver channel must show after
// decoding the same status.
Flags flagsFor(std::int32_t status)
{
    TSLDChannel c;
    DecodeStatus(c, status);
    return flagsOf(c);
}

// Flags of a default-constructed channel, expected wherever a reply must not touch a channel.
const Flags untouched = flagsOf(TSLDChannel());

} // namespace

TEST_F(Protocol, WaitOfEveryCommand)
{
    struct Row {
        const char* before; // a request made first ("" for none)
        int channels;
        const char* command;
        int delay;
    };
    // The rows give the wait after sending. S0, S10 and S20 wait 20, and any S3 command waits 300.
    // Other S1, S2 and S4 commands wait 190 plus 10 per channel, so S11 with 4 channels waits 230
    // and S12 with none waits 190. S50 and # commands reuse the previous request's wait, or 0 when
    // there was none.
    const Row rows[] = {
        {"", 1, "S0", 20},        {"", 4, "S10", 20},        {"", 4, "S20", 20},
        {"", 1, "S11", 200},      {"", 4, "S11", 230},       {"", 1, "S12", 200},
        {"", 4, "S12", 230},      {"", 2, "S21", 210},       {"", 4, "S24", 230},
        {"", 3, "S29", 220},      {"", 1, "S41", 200},       {"", 0, "S12", 190},
        {"", 4, "S312", 300},     {"", 1, "S346", 300},      {"", 4, "S30", 300},
        {"", 4, "S50", 0},        {"", 4, "#S123456", 0},    {"S12", 4, "#S123456", 230},
        {"S12", 1, "S50", 200},   {"S346", 4, "#S123456", 300}, {"S20", 4, "S50", 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.before) + " then " + row.command);
        connect(row.channels);
        // The same canned reply serves every command; what matters is the wait and that the
        // command is the last one sent.
        fake->replyTo(row.command, "A9\n");
        if (*row.before) {
            fake->replyTo(row.before, "A9\n");
            driver->Request(row.before);
        }
        // Sleeps of the preceding request are cleared so only this command's wait is compared.
        clock->clearSleeps();
        EXPECT_EQ(driver->Request(row.command), "A9\n");
        EXPECT_EQ(driver->FDelay, row.delay);
        EXPECT_EQ(clock->sleeps(), std::vector<int>{row.delay});
        EXPECT_EQ(fake->commands().back(), row.command);
    }
}

TEST_F(Protocol, ThreeReadRule)
{
    struct Row {
        const char* name;
        bool connected;
        std::vector<std::pair<int, std::string>> arrivals; // ms after the command, bytes
        std::string reply;
        std::vector<int> sleeps;
        bool connectedAfter;
    };
    // Reads happen at 20, 40 and 1040 ms. A first read ending in a newline is kept; otherwise a
    // second read replaces it. If that also lacks a newline, a third read is appended, but only
    // when connected. Silence or an unfinished third read marks the line disconnected. E.g. in
    // "third read appended", "A" is dropped, then "A2" at 40 and "01\n" at 1040 give "A201\n".
    const Row rows[] = {
        {"complete at once", true, {{0, "A201\n"}}, "A201\n", {20}, true},
        {"first part dropped", true, {{0, "A2"}, {21, "01\n"}}, "01\n", {20, 20}, true},
        {"third read appended", true, {{0, "A"}, {40, "A2"}, {1040, "01\n"}}, "A201\n", {20, 20, 1000}, true},
        {"silent", true, {}, "", {20, 20, 1000}, false},
        {"silent, not connected", false, {}, "", {20, 20}, false},
        {"never ended", true, {{30, "A2"}}, "A2", {20, 20, 1000}, false},
        {"not connected, second read", false, {{0, "A2"}, {21, "01\n"}}, "01\n", {20, 20}, false},
        {"too late", true, {{1041, "A201\n"}}, "", {20, 20, 1000}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connect(1);
        driver->FConnected = row.connected;
        // Arrival times count from the fake clock's time when the request starts.
        const std::int64_t start = clock->elapsedMs();
        for (const auto& [ms, bytes] : row.arrivals)
            fake->arriveAt(start + ms, bytes);
        clock->clearSleeps();
        EXPECT_EQ(driver->Request("S20"), row.reply);
        EXPECT_EQ(clock->sleeps(), row.sleeps);
        EXPECT_EQ(driver->FConnected, row.connectedAfter);
    }
}

TEST_F(Protocol, TooShortCommandRaisesBeforeSending)
{
    // Each of these raises RangeError before anything is written or slept, and FDelay keeps its
    // earlier value of 77.
    for (const char* cmd : {"", "S", "S1", "S2", "S4", "#"}) {
        SCOPED_TRACE(cmd);
        connect(4);
        driver->FDelay = 77;
        EXPECT_THROW(driver->Request(cmd), RangeError);
        EXPECT_TRUE(fake->writes().empty());
        EXPECT_TRUE(clock->sleeps().empty());
        EXPECT_EQ(driver->FDelay, 77);
    }
}

TEST_F(Protocol, StatusDecodingForOneAndFourChannels)
{
    struct Row {
        int channels;
        std::string reply;
        int offset;
        std::vector<int> statuses; // per channel 1..channels
    };
    // Statuses are two decimal digits per channel, starting two characters after the offset. Text
    // after the last channel is ignored, and with 0 channels nothing is decoded. E.g.
    // "A34601020304-0042" at offset 2 gives 01, 02, 03, 04.
    const Row rows[] = {
        {1, "A219\n", 0, {19}},
        {4, "A201021631\n", 0, {1, 2, 16, 31}},
        {4, "A201021631\nA2999999\n", 0, {1, 2, 16, 31}},
        {1, "A31203", 2, {3}},
        {4, "A34601020304-0042\n", 2, {1, 2, 3, 4}},
        {0, "A2\n", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        connect(row.channels);
        driver->ParseStatus(row.reply, row.offset);
        // Channels past the count must keep default flags.
        for (int ch = 1; ch <= 4; ++ch) {
            const bool decoded = ch <= row.channels;
            EXPECT_EQ(flagsOf(driver->channel(ch)),
                      decoded ? flagsFor(row.statuses[static_cast<std::size_t>(ch - 1)]) : untouched)
                << "channel " << ch;
        }
        EXPECT_TRUE(fake->writes().empty());
    }
}

TEST_F(Protocol, ParameterDecodingForOneAndFourChannels)
{
    struct Row {
        int channels;
        std::string reply;
        int channel, param, value, status;
    };
    // A parameter reply holds the channel digit, the parameter digit, the status block for all
    // channels, then the value. The addressed channel takes its own status, e.g. channel 4 takes
    // 04 in the second row. A signed value such as "-0042" gives -42, and a lowercase 'a' is
    // accepted.
    const Row rows[] = {
        {1, "A3120312345\n", 1, 2, 12345, 3},
        {4, "A34601020304-0042\n", 4, 6, -42, 4},
        {4, "a32117000000+0007\n", 2, 1, 7, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        connect(row.channels);
        driver->ParseParameter(row.reply);
        EXPECT_EQ(driver->FSelChannel, row.channel);
        EXPECT_EQ(driver->FSelParam, row.param);
        const TSLDChannel& ch = driver->channel(row.channel);
        EXPECT_EQ(ch.FParamIndex, row.param);
        EXPECT_EQ(ch.param(row.param).RawValue, row.value);
        EXPECT_EQ(flagsOf(ch), flagsFor(row.status));
        // Every other parameter of every channel must stay 0.
        for (int c = 1; c <= 4; ++c)
            for (int p = 1; p <= 6; ++p) {
                if (c != row.channel || p != row.param) {
                    EXPECT_EQ(driver->channel(c).param(p).RawValue, 0) << c << "/" << p;
                }
            }
    }
}

TEST_F(Protocol, SelectionAndControlMode)
{
    connect(4);
    // After "A5" come channel 3 and parameter 4; only channel 3's parameter index moves, and
    // channel 1 keeps its default of 1.
    driver->ParseChannelParam("A534\n");
    EXPECT_EQ(driver->FSelChannel, 3);
    EXPECT_EQ(driver->FSelParam, 4);
    EXPECT_EQ(driver->channel(3).FParamIndex, 4);
    EXPECT_EQ(driver->channel(1).FParamIndex, 1);

    // After "A1", digit 1 means local and 2 remote. Any other digit raises ProtocolError with
    // "Error " plus the reply, and FRemote keeps its value.
    driver->ParseControlMode("A11\n");
    EXPECT_FALSE(driver->FRemote);
    driver->ParseControlMode("a12\n");
    EXPECT_TRUE(driver->FRemote);
    try {
        driver->ParseControlMode("A13\n");
        FAIL() << "no exception";
    } catch (const ProtocolError& e) {
        EXPECT_STREQ(e.what(), "Error A13\n");
    }
    EXPECT_TRUE(driver->FRemote);
}

TEST_F(Protocol, MalformedRepliesRaise)
{
    enum class Kind { range, conversion };
    using Call = std::function<void(TSLDriver&, const std::string&)>;
    // Each lambda gives a parser one call shape, so rows can name the parser they test.
    const Call status = [](TSLDriver& d, const std::string& r) { d.ParseStatus(r, 0); };
    const Call parameter = [](TSLDriver& d, const std::string& r) { d.ParseParameter(r); };
    const Call selection = [](TSLDriver& d, const std::string& r) { d.ParseChannelParam(r); };
    const Call mode = [](TSLDriver& d, const std::string& r) { d.ParseControlMode(r); };
    const Call handle = [](TSLDriver& d, const std::string& r) { d.HandleReply(r); };
    struct Row {
        const char* name;
        Call call;
        int channels;
        std::string reply;
        Kind kind;
        const char* message; // checked when not empty
    };
    // Short fields and out-of-range numbers raise RangeError; parameter replies accept channels
    // 1..4 and parameters 1..6. Non-digit fields raise ConversionError quoting the field, which
    // can include the line ending, as "'-\n'" shows.
    const Row rows[] = {
        {"status short", status, 4, "A2010203\n", Kind::range, ""},
        {"status not a number", status, 1, "A20x\n", Kind::conversion, "'0x' is not a valid integer value"},
        {"status blank", status, 1, "A2 1\n", Kind::conversion, "' 1' is not a valid integer value"},
        {"status sign only", status, 1, "A2-\n", Kind::conversion, "'-\n' is not a valid integer value"},
        {"status fifth channel", status, 5, "A20000000000\n", Kind::range, "Channel number 5 is out of range 1..4"},
        {"parameter channel 5", parameter, 1, "A3510300001\n", Kind::range, ""},
        {"parameter channel 0", parameter, 1, "A3010300001\n", Kind::range, ""},
        {"parameter 7", parameter, 1, "A3170300001\n", Kind::range, ""},
        {"parameter 0", parameter, 1, "A3100300001\n", Kind::range, ""},
        {"parameter channel letter", parameter, 1, "A3x10300001\n", Kind::conversion, "'x' is not a valid integer value"},
        {"parameter reply cut", parameter, 4, "A31", Kind::range, ""},
        {"selection cut", selection, 1, "A5", Kind::range, ""},
        {"selection channel 9", selection, 1, "A591\n", Kind::range, ""},
        {"selection parameter 8", selection, 1, "A518\n", Kind::range, ""},
        {"mode cut", mode, 1, "A1", Kind::range, ""},
        {"family digit missing", handle, 1, "A", Kind::range, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connect(row.channels);
        try {
            row.call(*driver, row.reply);
            ADD_FAILURE() << "no exception";
        } catch (const RangeError& e) {
            EXPECT_EQ(row.kind, Kind::range) << e.what();
            if (*row.message) {
                EXPECT_STREQ(e.what(), row.message);
            }
        } catch (const ConversionError& e) {
            EXPECT_EQ(row.kind, Kind::conversion) << e.what();
            if (*row.message) {
                EXPECT_STREQ(e.what(), row.message);
            }
        }
        // A failed parse sends nothing and leaves the selection unset.
        EXPECT_TRUE(fake->writes().empty());
        EXPECT_EQ(driver->FSelChannel, 0);
        EXPECT_EQ(driver->FSelParam, 0);
    }
}

TEST_F(Protocol, BadValueKeepsSelectionAndFlags)
{
    connect(1);
    driver->channel(1).param(2).RawValue = 99;
    // Channel, parameter and flags are taken before the value "12a45" fails to convert, so they
    // change while the stored value keeps 99.
    EXPECT_THROW(driver->ParseParameter("A3121712a45\n"), ConversionError);
    EXPECT_EQ(driver->FSelChannel, 1);
    EXPECT_EQ(driver->FSelParam, 2);
    EXPECT_EQ(flagsOf(driver->channel(1)), flagsFor(17));
    EXPECT_EQ(driver->channel(1).param(2).RawValue, 99);

    // A value field cut short: same outcome, as a range error.
    EXPECT_THROW(driver->ParseParameter("A3130412\n"), RangeError);
    EXPECT_EQ(driver->FSelParam, 3);
    EXPECT_EQ(flagsOf(driver->channel(1)), flagsFor(4));
    EXPECT_EQ(driver->channel(1).param(3).RawValue, 0);
}

TEST_F(Protocol, FifthChannelStatusDecodesTheFirstFour)
{
    connect(1);
    driver->FChannelCount = 5;
    // Channels 1 to 4 are decoded before the fifth raises.
    EXPECT_THROW(driver->ParseStatus("A20102040819\n", 0), RangeError);
    EXPECT_EQ(flagsOf(driver->channel(4)), flagsFor(8));
}

TEST_F(Protocol, EmptyReplyAsksItsOwnQuery)
{
    struct Row {
        const char* name;
        std::function<void(TSLDriver&)> call;
        const char* query;
        const char* reply;
        std::function<void(TSLDriver&)> check;
    };
    // An empty reply makes each parser send its own query (S10, S20, S30 or S50) and decode the
    // answer instead.
    const Row rows[] = {
        {"control mode", [](TSLDriver& d) { d.ParseControlMode(""); }, "S10", "A12\n",
         [](TSLDriver& d) { EXPECT_TRUE(d.FRemote); }},
        {"status", [](TSLDriver& d) { d.ParseStatus("", 0); }, "S20", "A219\n",
         [](TSLDriver& d) { EXPECT_EQ(flagsOf(d.channel(1)), flagsFor(19)); }},
        {"parameter", [](TSLDriver& d) { d.ParseParameter(""); }, "S30", "A3230400042\n",
         [](TSLDriver& d) { EXPECT_EQ(d.channel(2).param(3).RawValue, 42); }},
        {"selection", [](TSLDriver& d) { d.ParseChannelParam(""); }, "S50", "A534\n",
         [](TSLDriver& d) { EXPECT_EQ(d.channel(3).FParamIndex, 4); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connect(1);
        // FRemote starts false so the control-mode row shows the answer being decoded.
        driver->FRemote = false;
        fake->replyTo(row.query, row.reply);
        row.call(*driver);
        EXPECT_EQ(fake->commands(), std::vector<std::string>{row.query});
        row.check(*driver);
    }
}

TEST_F(Protocol, UnansweredQueries)
{
    // No selection reply: nothing is decoded and nothing raised.
    connect(1);
    // With no answer to S50 nothing is selected and no error is raised.
    driver->ParseChannelParam("");
    EXPECT_EQ(fake->commands(), std::vector<std::string>{"S50"});
    EXPECT_EQ(driver->FSelChannel, 0);

    // No parameter reply: it fails on its own first field, without asking anything else.
    connect(1);
    // The unanswered S30 goes through all three reads, which marks the line disconnected.
    EXPECT_THROW(driver->ParseParameter(""), RangeError);
    EXPECT_EQ(fake->commands(), std::vector<std::string>{"S30"});
    EXPECT_FALSE(driver->FConnected);
}

TEST_F(Protocol, HandleReplyRoutesByFamilyDigit)
{
    // Sets the date and time format used by the trace records' timestamps.
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    struct Row {
        std::string reply;
        std::string traced; // record text, empty for none
        Flags channel1;
        bool remote;
        int param3of2;
    };
    const Flags f19 = flagsFor(19);
    // After a leading 'A' or 'a', digit 2 or 4 decodes a status, 3 a parameter reply, 1 the
    // control mode and 5 a selection, while 6 or 9 do nothing. An empty reply, or one that does
    // not start with the letter, is traced as "Inint" plus the reply.
    const Row rows[] = {
        {"", "Inint", untouched, false, 0},
        {"X219\n", "InintX219\n", untouched, false, 0},
        {"\nA219\n", "Inint\nA219\n", untouched, false, 0},
        {"A219\n", "", f19, false, 0},
        {"a419\n", "", f19, false, 0},
        {"A619\n", "", untouched, false, 0},
        {"A919\n", "", untouched, false, 0},
        {"A12\n", "", untouched, true, 0},
        {"A3231900042\n", "", f19, false, 42},
        {"A523\n", "", untouched, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        connect(1);
        driver->FRemote = false;
        // FErrLog turns trace records on, and the old trace file is removed so only this row's
        // record is read.
        driver->FErrLog = true;
        QFile::remove(QString::fromStdString(driver->FTraceFile));
        driver->HandleReply(row.reply);
        // A record is the timestamp, "Inint", the reply and " !EOL", ended by CRLF.
        EXPECT_EQ(trace(), row.traced.empty() ? "" : "14.03.13 09:05:07 " + row.traced + " !EOL\r\n");
        EXPECT_EQ(flagsOf(driver->channel(1)), row.channel1);
        EXPECT_EQ(driver->FRemote, row.remote);
        EXPECT_EQ(driver->channel(2).param(3).RawValue, row.param3of2);
        // No row notifies listeners or sends a command.
        EXPECT_EQ(notifications, 0);
        EXPECT_TRUE(fake->writes().empty());
    }
}
