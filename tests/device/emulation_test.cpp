/*
 * Tests the emulated instrument that TSLDriver runs when opened on a port name starting with
 * "Vespirol". The port name sets the channel count, and commands through Request or SendLine
 * change remote mode, channel flags and parameter values without touching the serial line. Channel
 * flags are reloaded from numbered sections of EmulChan.ini. Each scenario calls start for a fresh
 * driver, writes the emulation file, sends commands and compares flags packed by flagsOf or a
 * whole-state snapshot. Then expectSilent confirms that nothing was written, opened, slept or
 * traced, even with tracing on.
 */
#include "driverfixture.h"
#include "errors.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using Strings = std::vector<std::string>;

// Status bits as DecodeStatus reads them; used to set and compare the five flags at once.
constexpr int tec = 1, sld = 2, limit = 4, sldError = 8, mode = 16;
// The flag set of every channel straight after start: TEC, SLD and MODE on, LIMIT and SLD error
// off. The untouched channels in FileValuesAndDefaults show this.
constexpr int constructed = tec | sld | mode;

// Packs the five booleans into the bit layout above, so an expectation is one integer. For
// example, TEC and MODE only give 1 | 16 = 17.
int flagsOf(const TSLDChannel& c)
{
    return (c.FTecGood ? tec : 0) | (c.FSldGood ? sld : 0) | (c.FLimit ? limit : 0)
        | (c.FSldError ? sldError : 0) | (c.FMode ? mode : 0);
}

// Which entry point a command goes through. Request returns the emulated reply, while SendLine
// returns nothing, so send yields "" for it.
enum class Via { request, sendLine };

const char* viaName(Via via)
{
    return via == Via::request ? "Request" : "SendLine";
}

// The emulated instrument, tracing switched on, with EmulChan.ini in a temporary folder.
class Emulation : public DriverTest {
protected:
    Emulation() { start("Vespirol4"); }

    // A fresh driver opened on an emulation port name, every channel at its construction values.
    void start(const std::string& port)
    {
        // rebuild discards the previous driver and line, so each start begins from construction
        // values and empty records.
        rebuild();
        driver->FEmulationFile = dir.filePath("EmulChan.ini").toStdString();
        // Tracing is switched on so that expectSilent's missing trace file shows the emulator
        // writes no trace, not merely that tracing was off.
        driver->FErrLog = true;
        driver->Open(port);
    }

    void writeFile(const std::string& text)
    {
        QFile file(QString::fromStdString(driver->FEmulationFile));
        // Truncate makes a shorter rewrite replace the whole earlier content, which matters when a
        // test rewrites the file between commands.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    std::string send(Via via, const std::string& cmd)
    {
        if (via == Via::request)
            return driver->Request(cmd);
        driver->SendLine(cmd);
        return {};
    }

    // Everything the emulator may change, as text, so a difference shows in the failure.
    std::string state() const
    {
        // Covers remote, connected, delay and count, plus each channel's flags, parameter index
        // and six raw values. A test takes it before and after a command, and any change shows in
        // the failure text.
        std::ostringstream out;
        out << "remote " << driver->FRemote << " connected " << driver->FConnected << " delay "
            << driver->FDelay << " count " << driver->FChannelCount << '\n';
        for (int n = 1; n <= 4; ++n) {
            const TSLDChannel& c = driver->channel(n);
            out << n << ": flags " << flagsOf(c) << " index " << c.FParamIndex << " raw";
            for (int p = 1; p <= 6; ++p)
                out << ' ' << c.param(p).RawValue;
            out << '\n';
        }
        return out.str();
    }

    // The emulator never writes to the line, never waits and never traces.
    void expectSilent()
    {
        EXPECT_TRUE(fake->writes().empty());
        EXPECT_EQ(fake->openCount(), 0);
        EXPECT_TRUE(clock->sleeps().empty());
        EXPECT_FALSE(traceExists());
    }
};

// A file whose every section clears TEC_GOOD and names no other key: a reload of channel n
// shows as its TEC flag going false, while a toggled SLD flag survives the reload.
const std::string tecOffEverywhere = "[1]\r\nTEC_GOOD=0\r\n[2]\r\nTEC_GOOD=0\r\n[3]\r\nTEC_GOOD=0\r\n[4]\r\nTEC_GOOD=0\r\n";

} // namespace

// The character straight after "Vespirol" sets the count: no digit gives 1, 0 gives 0, digits
// above 4 give 4. "Vespirol2x9" and "Vespirol31" show that only that first character counts, and
// "Vespirol 3" gives 1.
TEST_F(Emulation, PortNameSelectsModeAndChannelCount)
{
    struct Row {
        const char* port;
        int channels;
    };
    const Row rows[] = {
        {"Vespirol", 1},   {"Vespirol3", 3},  {"Vespirolx", 1}, {"VespirolX7", 1}, {"Vespirol0", 0},
        {"Vespirol1", 1},  {"Vespirol4", 4},  {"Vespirol5", 4}, {"Vespirol9", 4},  {"Vespirol2x9", 2},
        {"Vespirol31", 3}, {"Vespirol 3", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        start(row.port);
        EXPECT_TRUE(driver->FEmulation);
        EXPECT_EQ(driver->FPortName, row.port);
        EXPECT_EQ(driver->FChannelCount, row.channels);
        EXPECT_EQ(driver->FModel, "Zelk mini");
        EXPECT_EQ(driver->FVersion, 1);
        EXPECT_EQ(driver->FSerialNumber, "1");
        EXPECT_TRUE(driver->FConnected);
        EXPECT_TRUE(driver->FRemote);
        EXPECT_FALSE(driver->lineOpen());
        // Opening in emulation notifies exactly once and sends no operator message.
        EXPECT_EQ(notifications, 1);
        EXPECT_TRUE(messages.empty());
        expectSilent();
    }
}

TEST_F(Emulation, OtherNamesOpenTheDeviceAndLeaveTheMode)
{
    // The prefix must match exactly and in the same letter case; every name here opens the real
    // line instead.
    const char* const ports[] = {"vespirol", "VESPIROL3", "VespiroL2", "Vespiro", "xVespirol", "COM1", ""};
    for (const char* port : ports) {
        SCOPED_TRACE(port);
        // Starts in emulation first, so the test shows that reopening under another name leaves
        // the emulation mode.
        start("Vespirol2");
        fake->failOpen("No such file or directory");
        driver->Open(port);
        EXPECT_FALSE(driver->FEmulation);
        EXPECT_FALSE(driver->FConnected);
        EXPECT_EQ(fake->openedName(), port);
        // The open failure message is "Can't open ", the port, two spaces, a carriage return and
        // the line's error text.
        EXPECT_EQ(messages, Strings{std::string("Can't open ") + port + "  \rNo such file or directory"});
        EXPECT_EQ(notifications, 1); // only the emulated start notified
    }
}

TEST_F(Emulation, CloseOnlyDisconnectsAndIdentifyReconnects)
{
    // In emulation, Close only clears FConnected; the mode and remote control stay, and no
    // notification follows.
    driver->Close();
    EXPECT_FALSE(driver->FConnected);
    EXPECT_TRUE(driver->FEmulation);
    EXPECT_TRUE(driver->FRemote);
    // Identify reconnects with the channel count from the port name. The second notification comes
    // from this call, after the one from start.
    driver->Identify("");
    EXPECT_TRUE(driver->FConnected);
    EXPECT_EQ(driver->FChannelCount, 4);
    EXPECT_EQ(notifications, 2);
    expectSilent();
}

TEST_F(Emulation, EveryCommandThroughRequestAndSendLine)
{
    struct Row {
        Via via;
        const char* command;
        int channels;
        bool remoteBefore;
        bool remoteAfter;
        const char* reloaded; // channels whose flags came from the file
        const char* toggled;  // channels whose SLD flag flipped
        std::string reply;
    };
    // Observed rules: S0 replies "A05", the count, then "11". S11 sets local, S12 sets remote, and
    // S10 and S17 leave it. S20 through Request reloads all four channels, but through SendLine
    // only channels up to the count. S2n toggles channel n's SLD flag, reloading it first only
    // through Request. S29 through SendLine toggles channels 1 to the count. S325 reloads channel
    // 2 through Request but all four through SendLine.
    const Row rows[] = {
        {Via::request, "S0", 3, true, true, "", "", "A05311"},
        {Via::request, "S0", 0, true, true, "", "", "A05011"},
        {Via::request, "S10", 2, true, true, "", "", ""},
        {Via::request, "S10", 2, false, false, "", "", ""},
        {Via::request, "S11", 2, true, false, "", "", ""},
        {Via::request, "S12", 2, false, true, "", "", ""},
        {Via::request, "S17", 2, false, false, "", "", ""},
        {Via::request, "S20", 2, true, true, "1234", "", ""},
        {Via::request, "S21", 2, true, true, "1", "1", ""},
        {Via::request, "S24", 1, true, true, "4", "4", ""},
        {Via::request, "S325", 1, true, true, "2", "", ""},
        {Via::request, "S41", 1, true, true, "", "", ""},
        {Via::request, "S50", 1, true, true, "", "", ""},
        {Via::request, "#S123456", 1, true, true, "", "", ""},
        {Via::request, "S4", 1, true, true, "", "", ""},
        {Via::sendLine, "S0", 3, true, true, "", "", ""},
        {Via::sendLine, "S10", 2, false, false, "", "", ""},
        {Via::sendLine, "S11", 2, true, false, "", "", ""},
        {Via::sendLine, "S12", 2, false, true, "", "", ""},
        {Via::sendLine, "S20", 3, true, true, "123", "", ""},
        {Via::sendLine, "S20", 0, true, true, "", "", ""},
        {Via::sendLine, "S22", 1, true, true, "", "2", ""},
        {Via::sendLine, "S29", 3, true, true, "", "123", ""},
        {Via::sendLine, "S29", 4, true, true, "", "1234", ""},
        {Via::sendLine, "S29", 0, true, true, "", "", ""},
        {Via::sendLine, "S325", 1, true, true, "1234", "", ""},
        {Via::sendLine, "S41", 1, true, true, "", "", ""},
        {Via::sendLine, "#S123456", 1, true, true, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(viaName(row.via)) + " " + row.command + " with "
                     + std::to_string(row.channels) + " channels");
        start("Vespirol" + std::to_string(row.channels));
        // The file clears TEC_GOOD everywhere, so a reload shows as TEC going false while an
        // earlier SLD toggle survives.
        writeFile(tecOffEverywhere);
        driver->FRemote = row.remoteBefore;
        EXPECT_EQ(send(row.via, row.command), row.reply);
        EXPECT_EQ(driver->FRemote, row.remoteAfter);
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE("channel " + std::to_string(n));
            const char digit = static_cast<char>('0' + n);
            // A channel counts as reloaded or toggled when its digit appears in the row's string;
            // for example, "123" marks channels 1 to 3.
            const bool reloaded = std::string(row.reloaded).find(digit) != std::string::npos;
            const bool toggled = std::string(row.toggled).find(digit) != std::string::npos;
            EXPECT_EQ(driver->channel(n).FTecGood, !reloaded);
            EXPECT_EQ(driver->channel(n).FSldGood, !toggled);
        }
        EXPECT_TRUE(driver->FConnected);
        expectSilent();
    }
}

TEST_F(Emulation, ParameterReadGivesOnlyTheAddressedParameterAValue)
{
    struct Row {
        const char* command;
        int channel, param;
    };
    // S3cp sets channel c's parameter index to p and draws that parameter only. S346 works with
    // two channels, and S433 starts with 4 and changes nothing.
    const Row rows[] = {{"S325", 2, 5}, {"S311", 1, 1}, {"S346", 4, 6}, {"S433", 0, 0}};
    for (Via via : {Via::request, Via::sendLine}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(viaName(via)) + " " + row.command);
            start("Vespirol2");
            // Every index is set to 3 and every raw value to -1 beforehand, because -1 is outside
            // the drawn range, so any stray write shows.
            for (TSLDChannel& c : driver->FChannels) {
                c.FParamIndex = 3;
                for (TCannelParametr& p : c.FParams)
                    p.RawValue = -1; // never drawn
            }
            send(via, row.command);
            for (int n = 1; n <= 4; ++n) {
                const TSLDChannel& c = driver->channel(n);
                EXPECT_EQ(c.FParamIndex, n == row.channel ? row.param : 3) << "channel " << n;
                for (int p = 1; p <= 6; ++p) {
                    const std::int32_t raw = c.param(p).RawValue;
                    if (n == row.channel && p == row.param) {
                        EXPECT_GE(raw, 0);
                        EXPECT_LE(raw, 99999);
                    } else {
                        EXPECT_EQ(raw, -1) << "channel " << n << " parameter " << p;
                    }
                }
            }
            expectSilent();
        }
    }
}

TEST_F(Emulation, ParameterValuesSpreadOverTheirRange)
{
    // The extremes start at opposite ends of the range, so the first draw replaces both.
    std::int32_t lowest = 99999, highest = 0;
    for (int i = 0; i < 400; ++i) {
        driver->Request("S311");
        const std::int32_t raw = driver->channel(1).param(1).RawValue;
        ASSERT_GE(raw, 0);
        ASSERT_LE(raw, 99999);
        lowest = std::min(lowest, raw);
        highest = std::max(highest, raw);
    }
    // 400 uniform draws all in one half of the range would happen once in 2^399 runs.
    EXPECT_LT(lowest, 50000);
    EXPECT_GE(highest, 50000);
}

TEST_F(Emulation, FileValuesAndDefaults)
{
    struct Row {
        const char* name;
        const char* file; // empty: no file at all
        int before;
        int after;
    };
    // Each key in section [1] sets its flag to whether its integer is nonzero: -3 and 0x10 are
    // true, 0x0 is false. A missing key, another section or a value that is not an integer ("yes",
    // empty, 1.5, "0x") keeps the flag. Key names match in any case, and the first of two
    // duplicate keys wins.
    const Row rows[] = {
        {"no file", nullptr, constructed, constructed},
        {"all keys", "[1]\nTEC_GOOD=0\nSLD_GOOD=1\nLIMIT=1\nSLD_ERROR=1\nMODE=0\n", constructed, sld | limit | sldError},
        {"all keys, other order", "[1]\r\nMODE=1\r\nLIMIT=0\r\nTEC_GOOD=1\r\nSLD_ERROR=0\r\nSLD_GOOD=0\r\n", sld | limit | sldError, tec | mode},
        {"key missing keeps flag", "[1]\nLIMIT=1\n", constructed, constructed | limit},
        {"other section only", "[2]\nTEC_GOOD=0\nSLD_GOOD=0\n", constructed, constructed},
        {"hexadecimal true", "[1]\nLIMIT=0x10\nSLD_ERROR=0X1\n", 0, limit | sldError},
        {"hexadecimal zero", "[1]\nTEC_GOOD=0x0\n", constructed, sld | mode},
        {"negative is true", "[1]\nLIMIT=-3\n", 0, limit},
        {"not an integer", "[1]\nTEC_GOOD=yes\nSLD_GOOD=\nLIMIT=1.5\nMODE=0x\n", tec | sld | mode, tec | sld | mode},
        {"not an integer keeps false", "[1]\nLIMIT=yes\n", tec, tec},
        {"names in other case", "[1]\ntec_good=0\nSld_Good=0\nlimit=1\n", constructed, limit | mode},
        {"first occurrence counts", "[1]\nLIMIT=1\nLIMIT=0\n", 0, limit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start("Vespirol1");
        if (row.file)
            writeFile(row.file);
        // DecodeStatus puts the row's starting flags on channel 1 in the same bit layout as the
        // constants, so before and after can be compared.
        DecodeStatus(driver->channel(1), row.before);
        driver->LoadEmulatedChannel(1);
        EXPECT_EQ(flagsOf(driver->channel(1)), row.after);
        for (int n = 2; n <= 4; ++n)
            EXPECT_EQ(flagsOf(driver->channel(n)), constructed) << "channel " << n;
        expectSilent();
    }
}

TEST_F(Emulation, FileIsReadAfreshAndEachChannelFromItsSection)
{
    // Channels 2 and 4 show that each channel reads only its own section and that a section
    // without a key leaves that channel's flag as it was.
    writeFile("[1]\nLIMIT=1\n[3]\nSLD_ERROR=1\n[4]\nMODE=0\n");
    driver->SendLine("S20");
    EXPECT_EQ(flagsOf(driver->channel(1)), constructed | limit);
    EXPECT_EQ(flagsOf(driver->channel(2)), constructed);
    EXPECT_EQ(flagsOf(driver->channel(3)), constructed | sldError);
    EXPECT_EQ(flagsOf(driver->channel(4)), tec | sld);

    // The file is rewritten between commands, and the second S20 sees the new values, so nothing
    // from the first read is kept.
    writeFile("[1]\nLIMIT=0\n[2]\nTEC_GOOD=0\n");
    driver->SendLine("S20");
    EXPECT_EQ(flagsOf(driver->channel(1)), constructed);
    EXPECT_EQ(flagsOf(driver->channel(2)), sld | mode);

    // With the file removed, S20 keeps channel 1's cleared flags instead of restoring construction
    // values.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(driver->FEmulationFile)));
    DecodeStatus(driver->channel(1), 0);
    driver->SendLine("S20");
    EXPECT_EQ(flagsOf(driver->channel(1)), 0);
    expectSilent();
}

TEST_F(Emulation, ToggleLastsUntilTheFileSaysOtherwise)
{
    struct Step {
        const char* command;
        bool sldGood; // channel 1 afterwards
    };
    struct Row {
        const char* name;
        const char* file;
        std::vector<Step> steps;
    };
    // With SLD_GOOD=0 in the file, every reload (S20, or S325 through SendLine) turns a toggled
    // flag off again. Without the key, a reload leaves it, so toggles pile up until S29 flips
    // every channel.
    const Row rows[] = {
        {"key present", "[1]\nSLD_GOOD=0\n",
         {{"S20", false}, {"S21", true}, {"S10", true}, {"S20", false}, {"S21", true}, {"S325", false}}},
        {"key absent", "[1]\nLIMIT=0\n",
         {{"S20", true}, {"S21", false}, {"S20", false}, {"S21", true}, {"S20", true}, {"S29", false}, {"S325", false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start("Vespirol3");
        writeFile(row.file);
        for (const Step& step : row.steps) {
            SCOPED_TRACE(step.command);
            driver->SendLine(step.command);
            EXPECT_EQ(driver->channel(1).FSldGood, step.sldGood);
        }
    }
}

TEST_F(Emulation, RequestToggleReadsTheFileFirst)
{
    // Through Request the channel is reloaded before its toggle, so a file value of 0 turns on.
    writeFile("[2]\nSLD_GOOD=0\n");
    // Each Request reloads SLD_GOOD=0 and then toggles, so the flag ends true both times instead
    // of alternating.
    driver->Request("S22");
    EXPECT_TRUE(driver->channel(2).FSldGood);
    driver->Request("S22");
    EXPECT_TRUE(driver->channel(2).FSldGood);
}

TEST_F(Emulation, CommandsTheConsoleNeverSendsChangeNothing)
{
    struct Row {
        Via via;
        const char* command;
    };
    // All of these are rejected: missing or non-digit characters, S2 with a channel of 5 to 8 (or
    // 9 through Request), S3 with a channel outside 1 to 4 or a parameter outside 1 to 6, too
    // short a command, and a trailing space.
    const Row rows[] = {
        {Via::request, ""},       {Via::request, "S"},      {Via::request, "S1"},    {Via::request, "S1x"},
        {Via::request, "S2"},     {Via::request, "S2x"},    {Via::request, "S25"},   {Via::request, "S28"},
        {Via::request, "S29"},    {Via::request, "S3"},     {Via::request, "S31"},   {Via::request, "S30"},
        {Via::request, "S301"},   {Via::request, "S351"},   {Via::request, "S391"},  {Via::request, "S310"},
        {Via::request, "S317"},   {Via::request, "S319"},   {Via::request, "S31x"},  {Via::request, "S3x1"},
        {Via::sendLine, ""},      {Via::sendLine, "S"},     {Via::sendLine, "S1"},   {Via::sendLine, "S1-"},
        {Via::sendLine, "S2"},    {Via::sendLine, "S2 "},   {Via::sendLine, "S25"},  {Via::sendLine, "S28"},
        {Via::sendLine, "S3"},    {Via::sendLine, "S32"},   {Via::sendLine, "S30"},  {Via::sendLine, "S301"},
        {Via::sendLine, "S361"},  {Via::sendLine, "S320"},  {Via::sendLine, "S327"}, {Via::sendLine, "S3:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(viaName(row.via)) + " '" + row.command + "'");
        start("Vespirol4");
        writeFile(tecOffEverywhere);
        // Remote is set false first, so a rejected S1 or S2 command that still switched remote on
        // would show in the state.
        driver->FRemote = false;
        const std::string before = state();
        // A rejected command throws RangeError and leaves every field the snapshot covers
        // unchanged.
        EXPECT_THROW(send(row.via, row.command), RangeError);
        EXPECT_EQ(state(), before);
        expectSilent();
    }
}

TEST_F(Emulation, ChannelCountBeyondTheModelIsRefusedWhereItIsUsed)
{
    // Only reachable by setting the field directly: Open limits the count to 4.
    struct Row {
        Via via;
        const char* command;
    };
    // Each of these walks the channels up to FChannelCount, so a count of 5 is rejected before any
    // channel changes.
    const Row rows[] = {{Via::sendLine, "S20"}, {Via::sendLine, "S29"}, {Via::request, "S0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(viaName(row.via)) + " " + row.command);
        start("Vespirol4");
        writeFile(tecOffEverywhere);
        driver->FChannelCount = 5;
        const std::string before = state();
        EXPECT_THROW(send(row.via, row.command), RangeError);
        EXPECT_EQ(state(), before);
    }
    start("Vespirol4");
    // LoadEmulatedChannel accepts only channels 1 to 4.
    EXPECT_THROW(driver->LoadEmulatedChannel(0), RangeError);
    EXPECT_THROW(driver->LoadEmulatedChannel(5), RangeError);
}

TEST_F(Emulation, HandleReplyIdentifiesOnFamilyZeroOnly)
{
    struct Row {
        const char* reply;
        int notified;
        bool connected, remote;
        int channels;
    };
    // Only replies whose second character is 0 start an identification, and "a" is accepted in
    // lower case. The digit after "A05" becomes the channel count. Model code 02 is refused and
    // leaves the driver disconnected. "X0" disconnects with the count unchanged. Other replies do
    // nothing and send no notification.
    const Row rows[] = {
        {"", 0, true, false, 4},
        {"\n", 0, true, false, 4},
        {"A", 0, true, false, 4},
        {"A12\n", 0, true, false, 4},    // would switch to remote on a real line
        {"A21900\n", 0, true, false, 4}, // would decode a status
        {"A9", 0, true, false, 4},
        {"A05211", 1, true, true, 2},    // what Request("S0") gives with two channels
        {"a0523XY\n", 1, true, true, 2},
        {"A0213SN0042\n", 1, false, false, 1}, // a refused model, as a real reply would be
        {"X0", 1, false, false, 4},      // not an identification reply: not connected
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.reply)));
        start("Vespirol4");
        driver->FRemote = false;
        // Channel 1's flags are cleared so that any reload during HandleReply would show as a
        // change.
        DecodeStatus(driver->channel(1), 0);
        notifications = 0;
        driver->HandleReply(row.reply);
        EXPECT_EQ(notifications, row.notified);
        EXPECT_EQ(driver->FConnected, row.connected);
        EXPECT_EQ(driver->FRemote, row.remote);
        EXPECT_EQ(driver->FChannelCount, row.channels);
        EXPECT_EQ(flagsOf(driver->channel(1)), 0);
        expectSilent();
    }
}

TEST_F(Emulation, GetLineGivesOneLineFeedWithoutTouchingTheLine)
{
    fake->setOpen(true);
    // Four bytes are waiting on a line marked open; GetLine must return "\n" without consuming
    // them or waiting.
    fake->arriveNow("junk");
    EXPECT_EQ(driver->GetLine(), "\n");
    EXPECT_EQ(driver->GetLine(), "\n");
    EXPECT_EQ(fake->pendingBytes(), 4);
    EXPECT_TRUE(clock->sleeps().empty());
    EXPECT_FALSE(traceExists());
}
