#pragma once

#include "simrandom.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// What the instrument is: the identity it reports and the seed of its noise.
struct InstrumentConfig {
    char model = '1';          // any character; the console accepts only "1" and "5"
    int channels = 1;          // 0..9
    int version = 1;           // 0..9
    std::string serial = "SIM001";
    std::uint64_t seed = 1;
};

// The simulated light source: answers command lines and moves its SLD currents and
// temperatures forward in simulated time.
class Instrument {
public:
    static constexpr int maxChannels = 9;
    static constexpr int serialLength = 6;
    // Physics is integrated in fixed steps, so the same total time gives the same state
    // however it is split into advance() calls.
    static constexpr std::chrono::milliseconds physicsStep{10};

    // Status bits of one channel.
    static constexpr int tecGoodBit = 1;
    static constexpr int sldOnBit = 2;
    static constexpr int limitBit = 4;
    static constexpr int sldErrorBit = 8;
    static constexpr int highPowerBit = 16;

    // Parameter numbers.
    enum Parameter { pd = 1, iSldReal, limit, tSet, iPdSet, tReal };

    explicit Instrument(const InstrumentConfig& config);

    // Answers one command line (line end optional). Returns the reply with its LF, or an empty
    // string for a line the instrument does not understand: it stays silent then.
    std::string handle(std::string_view line);

    void advance(std::chrono::milliseconds elapsed);

    // The operator pressed "local" on the front panel.
    void switchToLocal() { remote = false; }
    // Front-panel setting of LIMIT, T_SET or I_PD_SET; false for anything else or out of range.
    bool setParameter(int channel, int parameter, int value);
    // An SLD fault on a channel: it switches the SLD off and keeps it off until cleared.
    bool setError(int channel, bool on);

    bool isRemote() const { return remote; }
    bool isHighPower() const { return highPower; }
    int channelCount() const { return config.channels; }
    const std::string& serial() const { return config.serial; }
    int status(int channel) const;
    int parameterValue(int channel, int parameter) const;
    int selectedChannel() const { return selChannel; }
    int selectedParameter() const { return selParam; }

    // Serial numbers are always six characters: shorter ones are padded with blanks, longer cut.
    static std::string normalizeSerial(std::string_view text);

private:
    struct Channel {
        bool on = false;
        bool error = false;
        double current = 0.0;      // 0.1 mA
        double efficiency = 0.4;   // photodiode uA per 0.1 mA of drive current
        int limit = 1500;          // 0.1 mA
        int pdSet = 400;           // uA
        int tempSet = 10000;       // thermistor Ohm
        double temperature = 0.0;  // thermistor Ohm
    };

    std::string identification() const;
    std::string statusReply(char family) const;
    std::string parameterReply() const;
    void toggleChannel(int k);
    void step();
    double demand(const Channel& ch) const;
    bool atLimit(const Channel& ch) const;
    bool validChannel(int channel) const { return channel >= 1 && channel <= config.channels; }

    InstrumentConfig config;
    std::array<Channel, maxChannels> channels;
    SimRandom random;
    bool remote = false;
    bool highPower = false;
    int selChannel = 1;
    int selParam = 1;
    std::chrono::milliseconds pending{0};
};
