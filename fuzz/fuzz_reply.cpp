// Fuzz target: arbitrary bytes as instrument replies, through every way a reply reaches the
// driver's decoders. The only acceptable failures are the decoders' own errors.
//
// Input layout (missing header bytes count as 0):
//   byte 0  driver state: FChannelCount = b % 5; (b / 5) bit 0 FConnected, bit 1 FRemote,
//           bit 2 FErrLog (trace into a temporary folder), bit 3 FEmulation
//   byte 1  path = b % 8 (table below); for path 1 the command is commands[(b / 8) % count]
//   byte 2  first cut, byte 3 second cut: the payload (bytes 4..) is split at
//           cut1 = min(b2, size) and cut2 = min(cut1 + b3, size)
// Paths 0 and 2 take payload[0, cut1) as the reply and serve the other two pieces to the
// requests they make; the others serve all three pieces, one per read of the line.
//   0 HandleReply(reply)           4 ParseControlMode("")
//   1 HandleReply(Request(cmd))    5 ParseStatus("", 0 or 2)
//   2 Identify(reply)              6 ParseParameter("")
//   3 Identify("")                 7 ParseChannelParam("")

#include "errors.h"
#include "fuzzsupport.h"
#include "sldriver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every command the console sends, and a few it does not.
const std::array<const char*, 16> commands = {
    "S0",  "S10", "S11", "S12", "S20",  "S21", "S24",  "S29",
    "S30", "S31", "S346", "S41", "S50", "S5",  "#S123456", "S9",
};

struct Snapshot {
    std::int32_t channelCount, selChannel, selParam, version;
    bool connected, remote;
    std::string model, serial;
    std::array<std::array<std::int32_t, 12>, 4> channelState; // 5 flags, FParamIndex, 6 raw values

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TSLDriver& d)
{
    Snapshot s{d.FChannelCount, d.FSelChannel, d.FSelParam, d.FVersion, d.FConnected, d.FRemote,
               d.FModel, d.FSerialNumber, {}};
    for (std::size_t i = 0; i < 4; ++i) {
        const TSLDChannel& c = d.FChannels[i];
        s.channelState[i] = {c.FTecGood, c.FSldGood, c.FLimit, c.FSldError, c.FMode, c.FParamIndex};
        for (std::size_t p = 0; p < 6; ++p)
            s.channelState[i][6 + p] = c.FParams[p].RawValue;
    }
    return s;
}

void checkInvariants(const TSLDriver& d)
{
    if (d.FChannelCount < 0 || d.FChannelCount > 4)
        fuzzFail("FChannelCount " + std::to_string(d.FChannelCount) + " outside 0..4");
    if (d.FSelChannel < 0 || d.FSelChannel > 4)
        fuzzFail("FSelChannel " + std::to_string(d.FSelChannel) + " outside 0..4");
    if (d.FSelParam < 0 || d.FSelParam > 6)
        fuzzFail("FSelParam " + std::to_string(d.FSelParam) + " outside 0..6");
    for (const TSLDChannel& c : d.FChannels) {
        if (c.FParamIndex < 1 || c.FParamIndex > 6)
            fuzzFail("FParamIndex " + std::to_string(c.FParamIndex) + " outside 1..6");
    }
}

// Every trace record ends " !EOL" CR LF, so a trace written in whole records ends so too.
void checkTrace(const std::string& path)
{
    const std::string trace = readWholeFile(path);
    if (!trace.empty() && !trace.ends_with(" !EOL\r\n"))
        fuzzFail("trace does not end in a whole record");
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto header = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    const unsigned state = header(0);
    const unsigned route = header(1);
    const std::string payload = size > 4 ? std::string(reinterpret_cast<const char*>(data) + 4, size - 4)
                                         : std::string();
    const std::size_t cut1 = std::min<std::size_t>(header(2), payload.size());
    const std::size_t cut2 = std::min<std::size_t>(cut1 + header(3), payload.size());
    const std::string first = payload.substr(0, cut1);
    const std::string second = payload.substr(cut1, cut2 - cut1);
    const std::string third = payload.substr(cut2);

    const unsigned path = route % 8;
    const bool replyGiven = path == 0 || path == 2;
    std::vector<std::string> pieces = replyGiven ? std::vector<std::string>{second, third}
                                                 : std::vector<std::string>{first, second, third};

    TSLDriver driver(std::make_unique<ScriptedLine>(std::move(pieces)), std::make_shared<InstantClock>(),
                     [](const std::string&) {});
    driver.FChannelCount = static_cast<std::int32_t>(state % 5);
    driver.FConnected = (state / 5) & 1;
    driver.FRemote = (state / 5) & 2;
    driver.FErrLog = (state / 5) & 4;
    driver.FEmulation = (state / 5) & 8;
    driver.FTraceFile = fuzzDir() + "reply.err";
    driver.FEmulationFile = fuzzDir() + "EmulChan.ini";
    int notifications = 0;
    driver.FOnChange = [&](TSLDriver&) { ++notifications; };

    const Snapshot before = snapshot(driver);
    if (path == 2 || path == 3) {
        // Identify catches every error of its own work: nothing may come out of it.
        driver.Identify(path == 2 ? first : std::string());
        if (notifications < 1)
            fuzzFail("Identify ended without a notification");
    } else {
        try {
            switch (path) {
            case 0:
                driver.HandleReply(first);
                break;
            case 1:
                driver.HandleReply(driver.Request(commands[(route / 8) % commands.size()]));
                break;
            case 4:
                driver.ParseControlMode({});
                break;
            case 5:
                driver.ParseStatus({}, (route / 8) % 2 ? 2 : 0);
                break;
            case 6:
                driver.ParseParameter({});
                break;
            default:
                driver.ParseChannelParam({});
                break;
            }
        } catch (const RangeError&) {
        } catch (const ConversionError&) {
        } catch (const ProtocolError& e) {
            if (!std::string(e.what()).starts_with("Error "))
                fuzzFail(std::string("control-mode error without \"Error \": ") + e.what());
        }
    }

    checkInvariants(driver);
    // A text that is not a reply is only traced. (The emulated instrument hands anything with
    // "0" second to identification, which then fails.)
    if (path == 0 && !driver.FEmulation && (first.empty() || (first[0] != 'A' && first[0] != 'a')) && !(snapshot(driver) == before))
        fuzzFail("a text that is not a reply changed the driver");
    if (driver.FErrLog)
        checkTrace(driver.FTraceFile);
    return 0;
}
