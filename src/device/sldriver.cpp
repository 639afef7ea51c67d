#include "sldriver.h"

#include "errors.h"
#include "exedir.h"
#include "localeformat.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Identification: waits of the probe and of the third read of a request.
constexpr int probeWaitMs = 1000;
constexpr int lateReplyWaitMs = 1000;
// A probe reply shorter than this cannot be an identification line ("A0" + 4 digits + LF at least).
constexpr int probeMinBytes = 7;
// Close gives the instrument time to take "S11" before the modem lines drop.
constexpr int closeSettleMs = 10;
// A write of n bytes may take 500 ms plus 500 ms per byte before it counts as failed.
constexpr int writeTimeoutBaseMs = 500;
constexpr int writeTimeoutPerByteMs = 500;

struct ModelEntry {
    char code;
    const char* name;
};

constexpr ModelEntry modelTable[] = {
    {'1', "Glimmercraft light source"},
    {'2', "Corvo SLD Controller"},
    {'3', "Corvo-6 SLD Controller"},
    {'4', "Glimmercraft"},
    {'5', "Zelk mini"},
    {'6', "Wavetraverse light source"},
};

std::string modelName(char code)
{
    for (const ModelEntry& entry : modelTable) {
        if (entry.code == code)
            return entry.name;
    }
    return "UNKNOWN";
}

bool modelAccepted(const std::string& model)
{
    return model == "Zelk mini" || model == "Glimmercraft light source";
}

bool hasLineFeed(const std::string& text)
{
    return text.find('\n') != std::string::npos;
}

bool isReplyStart(char c)
{
    return c == 'A' || c == 'a';
}

// The character at a 1-based position of a reply.
char charAt(const std::string& reply, int pos)
{
    if (pos < 1 || static_cast<std::size_t>(pos) > reply.size())
        throw RangeError("Reply position " + std::to_string(pos) + " lies beyond the end of a "
                         + std::to_string(reply.size()) + "-character reply");
    return reply[static_cast<std::size_t>(pos - 1)];
}

// `length` characters from a 1-based position; every one of them must exist.
std::string fieldAt(const std::string& reply, int pos, int length)
{
    charAt(reply, pos + length - 1);
    charAt(reply, pos);
    return reply.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(length));
}

// A decimal integer with an optional sign and nothing else.
std::int32_t toInteger(const std::string& text)
{
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    const bool negative = i == 1 && text[0] == '-';
    long long value = 0;
    if (i == text.size())
        throw ConversionError("'" + text + "' is not a valid integer value");
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            throw ConversionError("'" + text + "' is not a valid integer value");
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            throw ConversionError("'" + text + "' is not a valid integer value");
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        throw ConversionError("'" + text + "' is not a valid integer value");
    return static_cast<std::int32_t>(value);
}

void checkChannelNumber(int number)
{
    if (number < 1 || number > 4)
        throw RangeError("Channel number " + std::to_string(number) + " is out of range 1..4");
}

} // namespace

std::string traceFileName(const std::string& exeDir, const std::string& exeName)
{
    std::string name = exeName;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return exeDir + name + ".err";
}

TSLDriver::TSLDriver(std::unique_ptr<SerialLine> line, std::shared_ptr<Clock> clock,
                     MessageFn showMessage)
    : FTraceFile(traceFileName(GetExeDir(), GetExeName()))
    , FEmulationFile(GetExeDir() + "EmulChan.ini")
    , FLine(line ? std::move(line) : makeQtSerialLine())
    , FClock(clock ? std::move(clock) : systemClock())
    , FShowMessage(std::move(showMessage))
    , FRandom(std::random_device{}())
{
}

TSLDriver::~TSLDriver() = default;

void TSLDriver::notify()
{
    if (FOnChange)
        FOnChange(*this);
}

void TSLDriver::showMessage(const std::string& text)
{
    if (FShowMessage)
        FShowMessage(text);
}

bool TSLDriver::lineOpen() const
{
    return FLine->isOpen();
}

TSLDChannel& TSLDriver::channel(int number)
{
    checkChannelNumber(number);
    return FChannels[static_cast<std::size_t>(number - 1)];
}

const TSLDChannel& TSLDriver::channel(int number) const
{
    checkChannelNumber(number);
    return FChannels[static_cast<std::size_t>(number - 1)];
}

std::string TSLDriver::FormatValue(int channelNumber, int param) const
{
    const TCannelParametr& p = channel(channelNumber).param(param);
    return formatByMask(static_cast<double>(p.RawValue) * p.Scale, p.FormatStr);
}

// ---------------------------------------------------------------------------------------------
// Serial line and trace

void TSLDriver::Close()
{
    if (lineOpen()) {
        // A port that has gone away (an unplugged adapter) fails the drain before "S11".
        // Closing must still release it, or no later Open could ever reach the device again.
        try {
            SendLine("S11");
        } catch (const SerialError& e) {
            WriteErrLog(e.what());
        }
        FClock->sleep(closeSettleMs);
        FLine->dropModemLines();
        FLine->close();
    }
    FConnected = false;
}

void TSLDriver::SendLine(const std::string& cmd)
{
    if (FEmulation) {
        emulateSendLine(cmd);
        return;
    }
    if (!lineOpen())
        return;
    // Under local control the instrument may have sent things nobody asked for: drop them.
    if (!FRemote)
        GetLine();
    const std::string line = cmd + '\n';
    WriteErrLog("SendLine " + line);
    const long long timeout =
        writeTimeoutBaseMs + static_cast<long long>(writeTimeoutPerByteMs) * static_cast<long long>(line.size());
    std::string error;
    if (!FLine->write(line, static_cast<int>(std::min<long long>(timeout, INT_MAX)), error))
        WriteErrLog(error);
}

std::string TSLDriver::GetLine()
{
    // The emulated instrument always has a complete (empty) line ready.
    if (FEmulation)
        return "\n";
    if (!lineOpen())
        return {};
    std::string error;
    int code = 0;
    const std::optional<int> waiting = FLine->bytesWaiting(error, code);
    if (!waiting)
        throw SerialError(error + "; " + std::to_string(code));
    std::string text = *waiting > 0 ? FLine->read(*waiting) : std::string();
    WriteErrLog("GetLine " + text);
    return text;
}

void TSLDriver::WriteErrLog(const std::string& text)
{
    // The trace records line traffic; the emulated instrument has none, so it records nothing.
    if (!FErrLog || FEmulation)
        return;
    const std::string record = timestampText(FClock->now()) + " " + text + " !EOL" + "\r\n";
    QFile file(QString::fromStdString(FTraceFile));
    const auto fail = [&] {
        throw FileError("Unable to write to " + FTraceFile + ": " + file.errorString().toStdString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail();
    if (file.write(record.data(), static_cast<qint64>(record.size())) != static_cast<qint64>(record.size()))
        fail();
    if (!file.flush())
        fail();
    file.close();
}

// ---------------------------------------------------------------------------------------------
// Command and reply protocol

std::string TSLDriver::Request(const std::string& cmd)
{
    if (FEmulation)
        return emulateRequest(cmd);
    if (cmd.size() < 2)
        throw RangeError("Command '" + cmd + "' is too short");
    const char family = cmd[1];
    const bool switchFamily = family == '1' || family == '2' || family == '4';
    if (switchFamily && cmd.size() < 3)
        throw RangeError("Command '" + cmd + "' is too short");

    // Queries answer at once; switching commands need the instrument to act on every channel
    // first; parameter queries measure. Other commands keep the previous wait.
    if (family == '0' || switchFamily)
        FDelay = 20;
    if (switchFamily && cmd[2] != '0') {
        const long long delay = 200 + 10 * (static_cast<long long>(FChannelCount) - 1);
        FDelay = static_cast<std::int32_t>(std::clamp<long long>(delay, 0, INT_MAX));
    }
    if (family == '3')
        FDelay = 300;

    SendLine(cmd);

    FClock->sleep(FDelay);
    std::string reply = GetLine();
    if (hasLineFeed(reply))
        return reply;

    // A line begun in the first read and ended in the second comes back as its end only.
    FClock->sleep(FDelay);
    reply = GetLine();
    if (hasLineFeed(reply))
        return reply;
    if (!FConnected)
        return reply;

    // A connected instrument gets one more, longer chance; its bytes are added to the second read.
    FClock->sleep(lateReplyWaitMs);
    reply += GetLine();
    if (hasLineFeed(reply))
        return reply;
    FConnected = false;
    return reply;
}

void TSLDriver::HandleReply(const std::string& reply)
{
    if (FEmulation) {
        emulateHandleReply(reply);
        return;
    }
    if (reply.empty() || !isReplyStart(reply[0])) {
        WriteErrLog("Inint" + reply);
        return;
    }
    switch (charAt(reply, 2)) {
    case '0':
        Identify(reply);
        break;
    case '1':
        ParseControlMode(reply);
        break;
    case '2':
    case '4':
        ParseStatus(reply, 0);
        break;
    case '3':
        ParseParameter(reply);
        break;
    case '5':
        ParseChannelParam(reply);
        break;
    default:
        break;
    }
}

void TSLDriver::ParseControlMode(std::string reply)
{
    if (reply.empty())
        reply = Request("S10");
    const char mode = charAt(reply, 3);
    if (mode == '1')
        FRemote = false;
    else if (mode == '2')
        FRemote = true;
    else
        throw ProtocolError("Error " + reply);
}

void TSLDriver::ParseStatus(std::string reply, int offset)
{
    if (reply.empty())
        reply = Request("S20");
    decodeStatus(reply, offset);
}

void TSLDriver::decodeStatus(const std::string& reply, int offset)
{
    for (int i = 1; i <= FChannelCount; ++i) {
        TSLDChannel& target = channel(i);
        DecodeStatus(target, toInteger(fieldAt(reply, 2 * i + 1 + offset, 2)));
    }
}

void TSLDriver::ParseChannelParam(std::string reply)
{
    if (reply.empty()) {
        reply = Request("S50");
        if (reply.empty())
            return;
    }
    decodeChannelParam(reply);
}

void TSLDriver::decodeChannelParam(const std::string& reply)
{
    // Both numbers are checked before anything is stored, so the selection always names an
    // existing channel and parameter.
    const std::int32_t selChannel = toInteger(fieldAt(reply, 3, 1));
    const std::int32_t selParam = toInteger(fieldAt(reply, 4, 1));
    TSLDChannel& target = channel(selChannel);
    target.param(selParam);
    FSelChannel = selChannel;
    FSelParam = selParam;
    target.FParamIndex = selParam;
}

void TSLDriver::ParseParameter(std::string reply)
{
    // An unanswered "S30" is decoded as it is (and fails on its first field): asking "S50" and
    // "S20" instead would decode a status reply with the parameter reply's layout.
    if (reply.empty())
        reply = Request("S30");
    decodeChannelParam(reply);
    decodeStatus(reply, 2);
    const std::int32_t value = toInteger(fieldAt(reply, 2 * FChannelCount + 5, 5));
    channel(FSelChannel).param(FSelParam).RawValue = value;
}

// ---------------------------------------------------------------------------------------------
// Connection and identification

void TSLDriver::Open(const std::string& port)
{
    Close();
    FPortName = port;
    FEmulation = false;
    if (openEmulation(port)) {
        Identify({});
        return;
    }

    std::string error;
    if (!FLine->open(port, error)) {
        showMessage("Can't open " + port + "  " + "\r" + error);
        return;
    }
    probe(port);
    // Also without a probe reply: the identification request then gets its third, long read.
    FConnected = true;
    Identify({});
}

void TSLDriver::probe(const std::string& port)
{
    int waiting = 0;
    for (int attempt = 0; attempt < 2 && waiting < probeMinBytes; ++attempt) {
        SendLine("S0");
        FClock->sleep(probeWaitMs);
        std::string error;
        int code = 0;
        waiting = FLine->bytesWaiting(error, code).value_or(0);
    }
    if (waiting >= probeMinBytes)
        GetLine();
    else
        showMessage("No valid device in " + port);
}

void TSLDriver::Identify(std::string reply)
{
    // The reply to "S12" goes through HandleReply, so an identification line in its place starts
    // an identification inside this one. An instrument answering every "S12" that way would nest
    // without end: past a few levels the inner identification fails instead.
    constexpr int maxIdentifyDepth = 3;
    ++FIdentifyDepth;
    const struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{FIdentifyDepth};
    try {
        if (FIdentifyDepth > maxIdentifyDepth)
            throw ProtocolError("Identification replies nested too deep");
        identifyReply(std::move(reply));
    } catch (...) {
        // A half-read or failed identification must not leave the owner believing an
        // instrument is connected; the polling cycle will try again.
        FConnected = false;
    }
    notify();
}

void TSLDriver::identifyReply(std::string reply)
{
    if (reply.empty())
        reply = Request("S0");
    if (reply.empty())
        return;
    if (reply.size() < 2 || !isReplyStart(reply[0]) || reply[1] != '0') {
        WriteErrLog("Inint" + reply);
        FRemote = false;
        FConnected = false;
        return;
    }

    FModel = modelName(charAt(reply, 3));
    const std::int32_t count = toInteger(fieldAt(reply, 4, 1));
    if (count < 0 || count > 4)
        throw RangeError("Channel count " + std::to_string(count) + " is out of range 0..4");
    FChannelCount = count;
    FVersion = toInteger(fieldAt(reply, 5, 1));
    FSerialNumber = reply.size() > 5 ? reply.substr(5, 6) : std::string();

    if (modelAccepted(FModel)) {
        // Under local control SendLine first empties the input of whatever is left over.
        FRemote = false;
        HandleReply(Request("S12"));
        FRemote = true;
        FConnected = true;
    } else {
        showMessage(UnsupportedDeviceText);
        FRemote = false;
        FConnected = false;
    }
}
