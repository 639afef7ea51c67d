#include "instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The drive current slews at 50 mA/s, so an SLD reaches its working current in about two seconds,
// slow enough for a screen to show the ramp.
constexpr double rampPerSecond = 500.0;  // 0.1 mA per second
// The TEC pulls the thermistor towards its set point with a one-second time constant.
constexpr double tecTimeConstant = 1.0;  // seconds
// Each physics step adds up to half an Ohm of noise; settled, the reading wanders by a few Ohm.
constexpr double noisePerStep = 0.5;
// "TEC good" while the thermistor is this close to its set point.
constexpr double tecWindow = 50.0;  // Ohm
// The room: thermistors start this far above their set point (a cooler room reads higher Ohm).
constexpr double startOffset = 2000.0;
constexpr int maxValue = 99999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int clampValue(double v)
{
    return static_cast<int>(std::clamp(std::lround(v), 0L, static_cast<long>(maxValue)));
}

}  // namespace

Instrument::Instrument(const InstrumentConfig& cfg)
    : config(cfg), random(cfg.seed)
{
    config.channels = std::clamp(config.channels, 0, maxChannels);
    config.serial = normalizeSerial(config.serial);
    // Channels differ a little, as real ones do, so their readings can be told apart.
    for (int i = 0; i < maxChannels; ++i) {
        Channel& ch = channels[i];
        ch.pdSet = 400 + 50 * i;
        ch.efficiency = 0.4 - 0.01 * i;
        ch.temperature = ch.tempSet + startOffset - 100.0 * i;
    }
}

std::string Instrument::normalizeSerial(std::string_view text)
{
    std::string s(text.substr(0, serialLength));
    s.resize(serialLength, ' ');
    return s;
}

std::string Instrument::handle(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    if (line.starts_with("#S")) {
        config.serial = normalizeSerial(line.substr(2));
        return identification();
    }
    if (line.size() < 2 || line[0] != 'S' || !isDigit(line[1]))
        return {};
    const std::string_view args = line.substr(2);

    switch (line[1]) {
    case '0':
        return args.empty() ? identification() : std::string{};
    case '1':
        if (args == "1")
            remote = false;
        else if (args == "2")
            remote = true;
        else if (args != "0")
            return {};
        return std::string("A1") + (remote ? '2' : '1') + '\n';
    case '2':
        if (args.size() != 1 || !isDigit(args[0]))
            return {};
        // The front panel has the instrument while it is in local control: toggles change nothing
        // then, but are still answered with the status.
        if (remote && args[0] != '0')
            toggleChannel(args[0] - '0');
        return statusReply('2');
    case '3':
        if (args == "0")
            return validChannel(selChannel) ? parameterReply() : std::string{};
        if (args.size() != 2 || !isDigit(args[0]) || !isDigit(args[1]))
            return {};
        {
            const int c = args[0] - '0';
            const int p = args[1] - '0';
            if (!validChannel(c) || p < pd || p > tReal)
                return {};
            selChannel = c;
            selParam = p;
        }
        return parameterReply();
    case '4':
        if (args == "1") {
            if (remote)
                highPower = !highPower;
        } else if (args != "0") {
            return {};
        }
        return statusReply('4');
    case '5':
        if (args != "0")
            return {};
        return std::string("A5") + static_cast<char>('0' + selChannel) + static_cast<char>('0' + selParam)
            + '\n';
    default:
        return {};
    }
}

std::string Instrument::identification() const
{
    std::string s = "A0";
    s += config.model;
    s += static_cast<char>('0' + config.channels);
    s += static_cast<char>('0' + std::clamp(config.version, 0, 9));
    s += config.serial;
    s += '\n';
    return s;
}

std::string Instrument::statusReply(char family) const
{
    std::string s = "A";
    s += family;
    for (int c = 1; c <= config.channels; ++c) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", status(c));
        s += digits;
    }
    s += '\n';
    return s;
}

std::string Instrument::parameterReply() const
{
    std::string s = statusReply('3');
    s.pop_back();
    s.insert(2, {static_cast<char>('0' + selChannel), static_cast<char>('0' + selParam)});
    char value[6];
    std::snprintf(value, sizeof value, "%05d", parameterValue(selChannel, selParam));
    s += value;
    s += '\n';
    return s;
}

void Instrument::toggleChannel(int k)
{
    // "S29" switches all channels: off when any is on, otherwise all on.
    if (k == 9) {
        bool anyOn = false;
        for (int c = 0; c < config.channels; ++c)
            anyOn = anyOn || channels[c].on;
        for (int c = 0; c < config.channels; ++c)
            channels[c].on = !anyOn && !channels[c].error;
        return;
    }
    if (!validChannel(k))
        return;
    Channel& ch = channels[k - 1];
    ch.on = !ch.on && !ch.error;
}

int Instrument::status(int channel) const
{
    if (!validChannel(channel))
        return 0;
    const Channel& ch = channels[channel - 1];
    int bits = 0;
    if (std::abs(ch.temperature - ch.tempSet) <= tecWindow)
        bits |= tecGoodBit;
    if (ch.on)
        bits |= sldOnBit;
    if (atLimit(ch))
        bits |= limitBit;
    if (ch.error)
        bits |= sldErrorBit;
    if (highPower)
        bits |= highPowerBit;
    return bits;
}

int Instrument::parameterValue(int channel, int parameter) const
{
    if (!validChannel(channel))
        return 0;
    const Channel& ch = channels[channel - 1];
    switch (parameter) {
    case pd: return clampValue(ch.current * ch.efficiency);
    case iSldReal: return clampValue(ch.current);
    case limit: return ch.limit;
    case tSet: return ch.tempSet;
    case iPdSet: return ch.pdSet;
    case tReal: return clampValue(ch.temperature);
    default: return 0;
    }
}

bool Instrument::setParameter(int channel, int parameter, int value)
{
    if (!validChannel(channel) || value < 0 || value > maxValue)
        return false;
    Channel& ch = channels[channel - 1];
    switch (parameter) {
    case limit: ch.limit = value; return true;
    case tSet: ch.tempSet = value; return true;
    case iPdSet: ch.pdSet = value; return true;
    default: return false;
    }
}

bool Instrument::setError(int channel, bool on)
{
    if (!validChannel(channel))
        return false;
    Channel& ch = channels[channel - 1];
    ch.error = on;
    if (on)
        ch.on = false;
    return true;
}

void Instrument::advance(std::chrono::milliseconds elapsed)
{
    if (elapsed.count() <= 0)
        return;
    pending += elapsed;
    while (pending >= physicsStep) {
        pending -= physicsStep;
        step();
    }
}

double Instrument::demand(const Channel& ch) const
{
    // The SLD is driven so that the photodiode reads its set point; high-power mode doubles that.
    return ch.on ? ch.pdSet * (highPower ? 2.0 : 1.0) / ch.efficiency : 0.0;
}

bool Instrument::atLimit(const Channel& ch) const
{
    // Half a reported unit of tolerance: the ramp lands on the limit up to rounding.
    return ch.on && demand(ch) >= ch.limit && ch.current >= ch.limit - 0.5;
}

void Instrument::step()
{
    constexpr double dt = std::chrono::duration<double>(physicsStep).count();
    for (int c = 0; c < config.channels; ++c) {
        Channel& ch = channels[c];
        // The driver never exceeds the current limit.
        const double target = std::min(demand(ch), static_cast<double>(ch.limit));
        const double maxMove = rampPerSecond * dt;
        ch.current += std::clamp(target - ch.current, -maxMove, maxMove);

        ch.temperature += (ch.tempSet - ch.temperature) * (dt / tecTimeConstant)
            + (random.uniform() - 0.5) * 2.0 * noisePerStep;
    }
}
