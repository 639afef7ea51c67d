#pragma once

#include "fakeclock.h"
#include "fakeserialline.h"
#include "mainform.h"
#include "portchooser.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Stands in for the port dialog: a fixed port name, and a reconnect that reopens it.
// A parameter reply of an instrument with `channels` channels: "A3", channel, parameter,
// status "03" per channel, five value digits, LF.
inline std::string paramReply(int channels, int c, int p, int value)
{
    std::string reply = "A3" + std::to_string(c) + std::to_string(p);
    for (int i = 0; i < channels; ++i)
        reply += "03";
    const std::string digits = std::to_string(value);
    return reply + std::string(5 - digits.size(), '0') + digits + "\n";
}

class FakePortChooser : public PortChooser {
public:
    std::string port = "ttyFAKE0";
    int reconnects = 0;
    std::string GetPortName() override { return port; }
    void Reconnect(TSLDriver& driver) override
    {
        ++reconnects;
        if (driver.FConnected)
            driver.Close();
        driver.Open(GetPortName());
    }
};

// A main window on a scripted line and a fake clock, with recorded messages and a scripted
// serial-number box. Nothing here shows a window or waits.
class ConsoleFixture {
public:
    ConsoleFixture();

    // The identification reply of a model code, channel count, version 3 and serial "123456".
    static std::string identification(char model, int channels);
    // A status reply "A2" with the same two-digit status for every channel.
    static std::string status(int channels, const std::string& each = "03");

    // Scripts the replies to the probe and the identification of an instrument.
    void scriptConnection(char model = '1', int channels = 4);
    // scriptConnection, then FormShow.
    void start(char model = '1', int channels = 4);
    // Writes a key of the SETTINGS section before start().
    void setting(const std::string& key, const std::string& value);

    // One 20 ms tick; returns the commands it wrote, joined by ",", or "" for none.
    std::string tick();
    std::vector<std::string> ticks(int count);

    std::string traceText() const;
    std::string iniText() const;
    // A file of the fixture's folder (the executable's directory), "" when absent.
    std::string fileText(const char* name) const;

    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeSerialLine* line = nullptr; // owned by the driver
    FakePortChooser chooser;
    std::vector<std::string> messages;
    std::function<void()> duringMessage; // runs while a message is "showing"
    struct Prompt {
        std::string title, prompt, value;
    };
    std::vector<Prompt> prompts;
    std::function<std::string(const Prompt&)> answer; // default: the box is cancelled
    std::unique_ptr<TMainForm> form;
};
