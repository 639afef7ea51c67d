/*
 * Tests the simulated instrument. Instrument is built from an InstrumentConfig, answers protocol
 * lines through handle(), and moves its simulated state forward through advance(). parameterValue,
 * status, setParameter, setError and switchToLocal let tests read and change its state directly.
 * The cases cover reply layouts for zero to four channels, identification, remote and local gating
 * of toggles, the serial number, the current ramp and its limit, temperature settling with seeded
 * noise, and an SLD error.
 */
#include "instrument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Only the channel count changes; every other field keeps its default.
InstrumentConfig withChannels(int n)
{
    InstrumentConfig c;
    c.channels = n;
    return c;
}

// A reply expected after the instrument went remote, switched channel 1 on and ran 10 s.
// "{s}" stands for the statuses of all channels: channel 1 on with TEC good (03), the others
// off with TEC good (01). Fewer channels than minChannels: the instrument stays silent.
struct LayoutCase {
    const char* command;
    const char* reply;
    int minChannels;
};

// The cases run in order against a single instrument, so state carries over: S50 reports the
// channel and parameter of the last accepted S3 command. minChannels 99 is never reached by the
// counts tested, so those commands must get no reply at all.
const LayoutCase layoutCases[] = {
    {"S0", "A01{n}1SIM001\n", 0},
    {"S10", "A12\n", 0},
    {"S20", "A2{s}\n", 0},
    {"S40", "A4{s}\n", 0},
    {"S311", "A311{s}00400\n", 1},  // PD follows the drive current: 1000 x 0.4 uA
    {"S312", "A312{s}01000\n", 1},  // I_SLD_REAL reached its working point
    {"S313", "A313{s}01500\n", 1},  // LIMIT
    {"S314", "A314{s}10000\n", 1},  // T_SET
    {"S315", "A315{s}00400\n", 1},  // I_PD_SET
    {"S50", "A5{last}\n", 0},       // the last addressed channel and parameter
    {"S30", "A315{s}00400\n", 1},   // the same, with its value
    {"S325", "A325{s}00450\n", 2},  // channels differ: I_PD_SET of channel 2
    {"S345", "A345{s}00550\n", 4},
    {"S50", "A5{last}\n", 0},
    {"S317", "", 99},               // parameter 7 does not exist
    {"S310", "", 99},               // nor parameter 0
    {"S3", "", 99},
    {"S31", "", 99},
    {"S3111", "", 99},
    {"S", "", 99},
    {"S00", "", 99},
    {"S13", "", 99},
    {"S200", "", 99},
    {"S42", "", 99},
    {"S51", "", 99},
    {"S6", "", 99},
    {"X0", "", 99},
    {"s0", "", 99},
};

// With n = 3, "{s}" becomes "030101". With n = 0 it becomes empty. Each key is replaced everywhere
// it occurs.
std::string expand(std::string text, int n, const std::string& last)
{
    const std::string statuses = n > 0 ? "03" + repeat("01", n - 1) : "";
    for (auto [key, value] : {std::pair<std::string, std::string>{"{s}", statuses},
                              {"{n}", std::to_string(n)},
                              {"{last}", last}}) {
        for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key))
            text.replace(pos, key.size(), value);
    }
    return text;
}

class ReplyLayout : public ::testing::TestWithParam<int> {};

// Setup: S12 goes remote, S21 switches channel 1 on, and 10 s lets current and temperature settle.
TEST_P(ReplyLayout, EveryCommandAnswersWithItsLayout)
{
    const int n = GetParam();
    Instrument instrument(withChannels(n));
    ASSERT_EQ(instrument.handle("S12\n"), "A12\n");
    instrument.handle("S21");
    instrument.advance(10s);

    // With no channels no S3 command is answered, so last keeps this start value and S50 must
    // answer "A511".
    std::string last = "11";
    for (const LayoutCase& c : layoutCases) {
        const std::string expected = n >= c.minChannels ? expand(c.reply, n, last) : std::string{};
        EXPECT_EQ(instrument.handle(std::string(c.command) + "\n"), expected) << "command " << c.command;
        // Characters 2 and 3 of an S3 reply are its channel and parameter, so "A315..." makes last
        // "15". S30 also starts with '3' and gives "15" again.
        if (!expected.empty() && c.command[1] == '3')
            last = expected.substr(2, 2);
    }
}

TEST_P(ReplyLayout, TemperatureReadingSettlesNearItsSetPoint)
{
    const int n = GetParam();
    Instrument instrument(withChannels(n));
    instrument.advance(10s);
    for (int c = 1; c <= n; ++c) {
        const std::string reply = instrument.handle("S3" + std::to_string(c) + "6\n");
        // "A3c6" is 4 bytes, the statuses 2n, the value 5 and the LF 1, so the length is 2n + 10
        // and the value starts at 2n + 4.
        ASSERT_EQ(reply.size(), 2u * n + 10) << reply;
        EXPECT_EQ(reply.substr(0, 4), "A3" + std::to_string(c) + "6");
        EXPECT_NEAR(std::stoi(reply.substr(2 * n + 4, 5)), 10000, 20) << reply;
        EXPECT_EQ(reply.back(), '\n');
    }
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, ReplyLayout, ::testing::Values(0, 1, 2, 3, 4));

// The serial is padded with blanks to six characters or cut to six. The model character is passed
// through even when unknown.
TEST(Identification, ReportsModelCountVersionAndSerialAsConfigured)
{
    struct Case {
        InstrumentConfig config;
        const char* reply;
    };
    const Case cases[] = {
        {{'1', 1, 1, "SIM001", 1}, "A0111SIM001\n"},
        {{'5', 9, 7, "ZK9000", 1}, "A0597ZK9000\n"},
        {{'4', 4, 0, "G4", 1}, "A0440G4    \n"},       // short serial padded with blanks
        {{'X', 2, 3, "12345678", 1}, "A0X23123456\n"},  // unknown model code, long serial cut
        {{'2', 0, 9, "      ", 1}, "A0209      \n"},
    };
    for (const Case& c : cases) {
        Instrument instrument(c.config);
        EXPECT_EQ(instrument.handle("S0\n"), c.reply);
    }
}

// With nine channels, S29 switches all of them, and the status block grows to 18 digits.
TEST(Identification, NineChannelsReportEighteenStatusDigitsAndToggleTogether)
{
    Instrument instrument(withChannels(9));
    EXPECT_EQ(instrument.handle("S0"), "A0191SIM001\n");
    instrument.handle("S12");
    EXPECT_EQ(instrument.handle("S29"), "A2" + repeat("02", 9) + "\n");
    EXPECT_EQ(instrument.handle("S395"), "A395" + repeat("02", 9) + "00800\n");
}

// A bare CR, CR LF or no line end at all each close the command. In local mode S10 answers A11.
TEST(Commands, CarriageReturnsEndLinesToo)
{
    Instrument instrument(withChannels(1));
    EXPECT_EQ(instrument.handle("S10\r"), "A11\n");
    EXPECT_EQ(instrument.handle("S12\r\n"), "A12\n");
    EXPECT_EQ(instrument.handle("S0"), "A0111SIM001\n");
}

// Toggles act only under remote control; under local control they are answered but change nothing.
TEST(ModeGating, TogglesActOnlyUnderRemoteControl)
{
    struct Case {
        const char* toggle;
        int channels;
        const char* localReply;
        const char* remoteReply;
    };
    // S11 keeps the instrument local, and toggles are answered but change nothing. After S12 they
    // act. switchToLocal brings local mode back, so S10 reports A11 again, but it leaves the
    // channels as remote control set them. S24 names a channel that does not exist when there are
    // two.
    const Case cases[] = {
        {"S21", 2, "A20000\n", "A20200\n"},
        {"S22", 2, "A20000\n", "A20002\n"},
        {"S29", 3, "A2000000\n", "A2020202\n"},
        {"S41", 1, "A400\n", "A416\n"},
        {"S41", 2, "A40000\n", "A41616\n"},
        {"S24", 2, "A20000\n", "A20000\n"},  // no channel 4: nothing to switch
    };
    for (const Case& c : cases) {
        Instrument instrument(withChannels(c.channels));
        EXPECT_EQ(instrument.handle(c.toggle), c.localReply) << c.toggle;
        EXPECT_EQ(instrument.handle(c.toggle), c.localReply) << c.toggle << " again";
        EXPECT_EQ(instrument.handle("S11"), "A11\n");
        EXPECT_EQ(instrument.handle(c.toggle), c.localReply) << c.toggle << " after S11";
        EXPECT_EQ(instrument.handle("S12"), "A12\n");
        EXPECT_EQ(instrument.handle(c.toggle), c.remoteReply) << c.toggle << " remote";
        instrument.switchToLocal();  // the front panel takes over
        EXPECT_EQ(instrument.handle("S10"), "A11\n");
        EXPECT_EQ(instrument.handle(c.toggle), c.remoteReply) << c.toggle << " after panel local";
    }
}

// S29 switches all channels off if any is on, and all on otherwise. A second S41 returns the
// statuses to what they were before the first.
TEST(ModeGating, SecondToggleSwitchesBackAndAllTurnsOffWhenAnyIsOn)
{
    Instrument instrument(withChannels(3));
    instrument.handle("S12");
    EXPECT_EQ(instrument.handle("S22"), "A2000200\n");
    EXPECT_EQ(instrument.handle("S29"), "A2000000\n");
    EXPECT_EQ(instrument.handle("S29"), "A2020202\n");
    EXPECT_EQ(instrument.handle("S21"), "A2000202\n");
    EXPECT_EQ(instrument.handle("S41"), "A4161818\n");
    EXPECT_EQ(instrument.handle("S41"), "A4000202\n");
}

// No S12 is sent, so #S works in local mode too. It stores six characters, padded or cut, and
// answers with the full identification.
TEST(SerialNumber, HashSStoresSixCharactersAndAnswersWithTheIdentification)
{
    struct Case {
        const char* command;
        const char* serial;
    };
    const Case cases[] = {
        {"#SAB12CD\n", "AB12CD"},
        {"#SXY\n", "XY    "},
        {"#S1234567890\n", "123456"},
        {"#SQ 7\r\n", "Q 7   "},
        {"#S\n", "      "},
    };
    for (const Case& c : cases) {
        Instrument instrument(withChannels(2));
        const std::string ident = std::string("A0121") + c.serial + "\n";
        EXPECT_EQ(instrument.handle(c.command), ident) << c.command;
        EXPECT_EQ(instrument.serial(), c.serial);
        EXPECT_EQ(instrument.handle("S0"), ident);
    }
}

int value(Instrument& instrument, int channel, int parameter) { return instrument.parameterValue(channel, parameter); }

// At 50 mA/s the current reaches 250 after 0.5 s and the working point of 1000 after 2 s, then
// stays there. The photodiode reads 0.4 of the current, so 250 reads 100. The default limit of
// 1500 is never reached. After switching off, the current falls at the same rate: 500 after 1 s
// and 0 after 2 s.
TEST(Physics, SwitchedOnCurrentRampsToItsWorkingPointAndPhotodiodeFollows)
{
    Instrument instrument(withChannels(1));
    instrument.handle("S12");
    instrument.handle("S21");
    struct Point {
        std::chrono::milliseconds at;
        int current;
    };
    // 50 mA/s towards I_PD_SET / efficiency = 400 uA / 0.4 = 100 mA.
    const Point points[] = {{0ms, 0}, {500ms, 250}, {1000ms, 500}, {2000ms, 1000}, {5000ms, 1000}};
    std::chrono::milliseconds now{0};
    for (const Point& p : points) {
        instrument.advance(p.at - now);
        now = p.at;
        EXPECT_EQ(value(instrument, 1, Instrument::iSldReal), p.current) << p.at.count();
        EXPECT_EQ(value(instrument, 1, Instrument::pd), std::lround(p.current * 0.4)) << p.at.count();
        EXPECT_EQ(instrument.status(1) & Instrument::limitBit, 0);
    }
    instrument.handle("S21");
    instrument.advance(1s);
    EXPECT_EQ(value(instrument, 1, Instrument::iSldReal), 500);
    instrument.advance(1s);
    EXPECT_EQ(value(instrument, 1, Instrument::iSldReal), 0);
    EXPECT_EQ(value(instrument, 1, Instrument::pd), 0);
}

// After 1 s the current is at most 500, below every limit, so the flag is still clear. With limit
// 800 the current stops at 800 and the flag is set. With limit 1001 it settles at 1000 without the
// flag. High power doubles the demand to 2000, so the current stops at 1500. Switching off clears
// the flag at once.
TEST(Physics, CurrentStopsAtTheLimitAndRaisesTheLimitFlag)
{
    struct Case {
        const char* name;
        int limit;
        bool highPower;
        int current;
        bool atLimit;
    };
    const Case cases[] = {
        {"below the limit", 1500, false, 1000, false},
        {"limit lowered", 800, false, 800, true},
        {"limit just above", 1001, false, 1000, false},
        {"high power doubles the demand", 1500, true, 1500, true},
    };
    for (const Case& c : cases) {
        Instrument instrument(withChannels(1));
        instrument.handle("S12");
        ASSERT_TRUE(instrument.setParameter(1, Instrument::limit, c.limit));
        if (c.highPower)
            instrument.handle("S41");
        instrument.handle("S21");
        instrument.advance(1s);
        EXPECT_EQ(instrument.status(1) & Instrument::limitBit, 0) << c.name << ": still ramping";
        instrument.advance(5s);
        EXPECT_EQ(value(instrument, 1, Instrument::iSldReal), c.current) << c.name;
        EXPECT_EQ((instrument.status(1) & Instrument::limitBit) != 0, c.atLimit) << c.name;
        instrument.handle("S21");
        EXPECT_EQ(instrument.status(1) & Instrument::limitBit, 0) << c.name << ": switched off";
    }
}

// The reading starts above 11000 without TEC good, falls during the first second, and after 10 s
// stays within 20 of 10000 with TEC good set. A new set point clears TEC good at once.
TEST(Physics, TemperatureSettlesTowardsItsSetPointWithALittleNoise)
{
    Instrument instrument(withChannels(1));
    const int start = value(instrument, 1, Instrument::tReal);
    EXPECT_GT(start, 11000);
    EXPECT_EQ(instrument.status(1) & Instrument::tecGoodBit, 0);
    instrument.advance(1s);
    const int afterOne = value(instrument, 1, Instrument::tReal);
    EXPECT_LT(afterOne, start);
    EXPECT_GT(afterOne, 10000);

    instrument.advance(9s);
    std::vector<int> readings;
    for (int i = 0; i < 50; ++i) {
        instrument.advance(100ms);
        readings.push_back(value(instrument, 1, Instrument::tReal));
        EXPECT_NEAR(readings.back(), 10000, 20);
        EXPECT_NE(instrument.status(1) & Instrument::tecGoodBit, 0);
    }
    EXPECT_NE(*std::min_element(readings.begin(), readings.end()), *std::max_element(readings.begin(), readings.end()))
        << "a settled reading still shows noise";

    // A new set point: TEC good drops until the thermistor follows.
    ASSERT_TRUE(instrument.setParameter(1, Instrument::tSet, 9000));
    EXPECT_EQ(instrument.status(1) & Instrument::tecGoodBit, 0);
    instrument.advance(10s);
    EXPECT_NEAR(value(instrument, 1, Instrument::tReal), 9000, 20);
    EXPECT_NE(instrument.status(1) & Instrument::tecGoodBit, 0);
}

// Samples both channels every 500 ms, twenty times. stepSize must divide 500 ms, so that each
// sample is taken at the same simulated time whatever the step.
std::vector<int> temperatureTrace(std::uint64_t seed, std::chrono::milliseconds stepSize)
{
    InstrumentConfig config = withChannels(2);
    config.seed = seed;
    Instrument instrument(config);
    std::vector<int> trace;
    for (int i = 0; i < 20; ++i) {
        for (auto t = 0ms; t < 500ms; t += stepSize)
            instrument.advance(stepSize);
        trace.push_back(value(instrument, 1, Instrument::tReal));
        trace.push_back(value(instrument, 2, Instrument::tReal));
    }
    return trace;
}

// Slicing time into 10, 50 or 500 ms steps must give the same trace for seed 7, while seed 8 gives
// a different one.
TEST(Physics, SameSeedGivesTheSameRunHoweverTimeIsSliced)
{
    const auto reference = temperatureTrace(7, 500ms);
    EXPECT_EQ(temperatureTrace(7, 10ms), reference);
    EXPECT_EQ(temperatureTrace(7, 50ms), reference);
    EXPECT_NE(temperatureTrace(8, 500ms), reference);
}

// While the error is set, channel 2 reports status 08 and S22 cannot switch it back on, and its
// current falls to 0. Once the error is cleared, S22 switches it on again. An error on channel 3
// of two is refused, and so are writes to pd and a limit of 100000.
TEST(Physics, SldErrorSwitchesTheChannelOffAndKeepsItOff)
{
    Instrument instrument(withChannels(2));
    instrument.handle("S12");
    instrument.handle("S29");
    instrument.advance(2s);
    ASSERT_TRUE(instrument.setError(2, true));
    EXPECT_EQ(instrument.handle("S20"), "A20208\n");
    EXPECT_EQ(instrument.handle("S22"), "A20208\n");
    instrument.advance(2s);
    EXPECT_EQ(value(instrument, 2, Instrument::iSldReal), 0);
    ASSERT_TRUE(instrument.setError(2, false));
    EXPECT_EQ(instrument.handle("S22"), "A20303\n");  // TEC good by now
    EXPECT_FALSE(instrument.setError(3, true));
    EXPECT_FALSE(instrument.setParameter(1, Instrument::pd, 5));
    EXPECT_FALSE(instrument.setParameter(1, Instrument::limit, 100000));
}

}  // namespace
