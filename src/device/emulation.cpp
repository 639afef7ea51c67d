// The emulated instrument: a port name beginning "Vespirol" makes the driver answer its own
// commands, with channel flags from the hand-edited file "EmulChan.ini" and pseudo-random
// parameter values. Nothing here touches the serial line, the trace or the clock.

#include "sldriver.h"

#include "errors.h"
#include "inifile.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view emulationPrefix = "Vespirol";
// The channel model holds four channels; a larger digit in the port name is limited to them.
constexpr int maxChannels = 4;
constexpr std::int32_t maxRawValue = 99999;

// The emulation file's key for each flag, in the order they are read.
struct FlagKey {
    const char* key;
    bool TSLDChannel::*flag;
};

constexpr FlagKey flagKeys[] = {
    {"TEC_GOOD", &TSLDChannel::FTecGood},
    {"SLD_GOOD", &TSLDChannel::FSldGood},
    {"LIMIT", &TSLDChannel::FLimit},
    {"SLD_ERROR", &TSLDChannel::FSldError},
    {"MODE", &TSLDChannel::FMode},
};

enum class Route { request, sendLine };

// A command the emulator acts on, checked in full before anything is done with it.
struct EmulatedCommand {
    char family = 0;
    int arg1 = -1; // x of "S1"x, n of "S2"n, c of "S3"cp
    int arg2 = -1; // p of "S3"cp
};

[[noreturn]] void reject(const std::string& cmd, const std::string& why)
{
    throw RangeError("Emulated instrument: command '" + cmd + "' " + why);
}

// The decimal digit at a 1-based position of the command.
int digitAt(const std::string& cmd, std::size_t pos)
{
    if (cmd.size() < pos)
        reject(cmd, "is too short");
    const char c = cmd[pos - 1];
    if (c < '0' || c > '9')
        reject(cmd, "has a non-digit argument");
    return c - '0';
}

// Checks a command against what the console can send on the given route. Families other
// than 0 to 3 ("S41", "S50", "#S" + serial) read no argument and are accepted as they are.
EmulatedCommand parseCommand(const std::string& cmd, Route route, std::int32_t channelCount)
{
    if (cmd.size() < 2)
        reject(cmd, "is too short");
    EmulatedCommand parsed;
    parsed.family = cmd[1];
    switch (parsed.family) {
    case '0':
        // The identification reply carries the channel count as one digit.
        if (route == Route::request && (channelCount < 0 || channelCount > maxChannels))
            reject(cmd, "finds a channel count outside 0..4");
        break;
    case '1':
        // "S10" queries, "S11" and "S12" switch; other digits change nothing.
        parsed.arg1 = digitAt(cmd, 3);
        break;
    case '2': {
        const int n = parsed.arg1 = digitAt(cmd, 3);
        const bool allChannels = route == Route::sendLine && n == 9;
        if (n > maxChannels && !allChannels)
            reject(cmd, "names no channel");
        // "S20" and "S29" through SendLine walk channels 1..FChannelCount.
        if (route == Route::sendLine && (n == 0 || n == 9) && (channelCount < 0 || channelCount > maxChannels))
            reject(cmd, "finds a channel count outside 0..4");
        break;
    }
    case '3':
        // There is no channel 0 to read a parameter of, so "S30" is refused here.
        parsed.arg1 = digitAt(cmd, 3);
        parsed.arg2 = digitAt(cmd, 4);
        if (parsed.arg1 < 1 || parsed.arg1 > maxChannels)
            reject(cmd, "names no channel");
        if (parsed.arg2 < 1 || parsed.arg2 > 6)
            reject(cmd, "names no parameter");
        break;
    default:
        break;
    }
    return parsed;
}

} // namespace

bool TSLDriver::openEmulation(const std::string& port)
{
    if (port.compare(0, emulationPrefix.size(), emulationPrefix) != 0)
        return false;
    FEmulation = true;
    const std::size_t countPos = emulationPrefix.size();
    if (port.size() > countPos && port[countPos] >= '0' && port[countPos] <= '9')
        FChannelCount = std::min(port[countPos] - '0', maxChannels);
    else
        FChannelCount = 1;
    FConnected = true;
    return true;
}

void TSLDriver::LoadEmulatedChannel(int n)
{
    TSLDChannel& target = channel(n);
    // Read afresh on every use, so edits take effect at the next reload.
    const IniFile file(FEmulationFile);
    const std::string section = std::to_string(n);
    for (const FlagKey& entry : flagKeys)
        target.*entry.flag = file.readBool(section, entry.key, target.*entry.flag);
}

void TSLDriver::loadEmulatedChannels(int count)
{
    for (int n = 1; n <= count; ++n)
        LoadEmulatedChannel(n);
}

void TSLDriver::emulateParameterRead(int c, int p)
{
    TSLDChannel& target = channel(c);
    target.FParamIndex = p;
    std::uniform_int_distribution<std::int32_t> draw(0, maxRawValue);
    target.param(target.FParamIndex).RawValue = draw(FRandom);
}

// "S11" hands control to the front panel, "S12" to the computer; any other digit only asks.
void TSLDriver::emulateControlMode(int mode)
{
    if (mode == 1)
        FRemote = false;
    else if (mode == 2)
        FRemote = true;
}

std::string TSLDriver::emulateRequest(const std::string& cmd)
{
    const EmulatedCommand command = parseCommand(cmd, Route::request, FChannelCount);
    switch (command.family) {
    case '0':
        // Model 5 ("Zelk mini"), firmware 1, serial number "1"; no line end.
        return "A05" + std::to_string(FChannelCount) + "11";
    case '1':
        emulateControlMode(command.arg1);
        break;
    case '2':
        if (command.arg1 == 0) {
            loadEmulatedChannels(maxChannels);
        } else {
            LoadEmulatedChannel(command.arg1);
            TSLDChannel& target = channel(command.arg1);
            target.FSldGood = !target.FSldGood;
        }
        break;
    case '3':
        emulateParameterRead(command.arg1, command.arg2);
        LoadEmulatedChannel(command.arg1);
        break;
    default:
        break;
    }
    return {};
}

void TSLDriver::emulateSendLine(const std::string& cmd)
{
    const EmulatedCommand command = parseCommand(cmd, Route::sendLine, FChannelCount);
    switch (command.family) {
    case '1':
        emulateControlMode(command.arg1);
        break;
    case '2':
        if (command.arg1 == 0) {
            loadEmulatedChannels(FChannelCount);
        } else if (command.arg1 == 9) {
            for (int n = 1; n <= FChannelCount; ++n)
                channel(n).FSldGood = !channel(n).FSldGood;
        } else {
            TSLDChannel& target = channel(command.arg1);
            target.FSldGood = !target.FSldGood;
        }
        break;
    case '3':
        emulateParameterRead(command.arg1, command.arg2);
        loadEmulatedChannels(maxChannels);
        break;
    default:
        break;
    }
}

void TSLDriver::emulateHandleReply(const std::string& reply)
{
    // Only the identification reply means anything to the emulated instrument; the single
    // line feed that GetLine hands the polling cycle, and everything else, is dropped quietly.
    if (reply.size() >= 2 && reply[1] == '0')
        Identify(reply);
}
