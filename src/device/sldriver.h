#pragma once

#include "clock.h"
#include "serialline.h"
#include "sldchannel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

// The device link: one instrument on one serial line (or the built-in emulation), its
// command protocol, identification and the channel model. Reaches its owner only through
// FOnChange and the operator only through the injected message function.
class TSLDriver {
public:
    using MessageFn = std::function<void(const std::string&)>;
    using ChangeFn = std::function<void(TSLDriver&)>;

    // line, clock and showMessage default to Qt Serial Port, the real clock and no message.
    explicit TSLDriver(std::unique_ptr<SerialLine> line = nullptr,
                       std::shared_ptr<Clock> clock = nullptr,
                       MessageFn showMessage = {});
    ~TSLDriver();
    TSLDriver(const TSLDriver&) = delete;
    TSLDriver& operator=(const TSLDriver&) = delete;

    // Connection and identification.
    void Open(const std::string& port);
    void Identify(std::string reply);

    // Serial line and trace.
    void Close();
    void SendLine(const std::string& cmd);
    std::string GetLine();
    void WriteErrLog(const std::string& text);

    // Command and reply protocol.
    std::string Request(const std::string& cmd);
    void HandleReply(const std::string& reply);
    void ParseControlMode(std::string reply);
    void ParseStatus(std::string reply, int offset);
    void ParseParameter(std::string reply);
    void ParseChannelParam(std::string reply);

    // Channel model.
    std::string FormatValue(int channel, int param) const;
    TSLDChannel& channel(int number);              // 1..4, RangeError outside
    const TSLDChannel& channel(int number) const;

    // Emulation: reloads the five flags of channel n (1..4) from the emulation file.
    void LoadEmulatedChannel(int n);

    bool lineOpen() const;                          // the FHandle-is-valid test
    // True while the notification of an identification nested in another one runs (an
    // identification line in reply to the outer one's "S12"): the outer one's notification
    // follows and has the last word.
    bool identificationNested() const { return FIdentifyDepth > 1; }
    SerialLine& line() { return *FLine; }
    Clock& clock() { return *FClock; }

    // Operator messages of Open and Identify, as shown to the operator.
    static constexpr const char UnsupportedDeviceText[] =
        "Unsupported device. Please download the appropriate software and instructions for your "
        "unit from the Orvantix website.";

    // Fields (public: the console reads and writes several of them directly).
    ChangeFn FOnChange;
    std::array<TSLDChannel, 4> FChannels;           // channels 1..4 at indices 0..3
    std::int32_t FChannelCount = 0;
    std::int32_t FSelChannel = 0;
    std::int32_t FSelParam = 0;
    std::string FModel;
    std::string FSerialNumber;
    std::int32_t FVersion = 0;
    bool FEmulation = false;
    bool FErrLog = false;
    bool FConnected = false;
    bool FRemote = false;
    std::int32_t FDelay = 0;
    std::string FPortName;

    // Where the trace and the emulation file live; default beside the executable.
    std::string FTraceFile;
    std::string FEmulationFile;

private:
    void notify();
    void showMessage(const std::string& text);

    // Emulation test of Open: starts emulation and returns true when the port name selects it.
    bool openEmulation(const std::string& port);
    // The emulated instrument behind Request, SendLine and HandleReply (emulation.cpp).
    void emulateControlMode(int mode);
    std::string emulateRequest(const std::string& cmd);
    void emulateSendLine(const std::string& cmd);
    void emulateHandleReply(const std::string& reply);
    // Gives the addressed parameter of channel c a new pseudo-random raw value.
    void emulateParameterRead(int c, int p);
    // Reloads channels 1..count from the emulation file, in ascending order.
    void loadEmulatedChannels(int count);
    // The probe of Open: two tries of "S0", each given 1000 ms, for a reply of at least 7 bytes.
    void probe(const std::string& port);
    // Identify's work; every exception it raises is caught by Identify.
    void identifyReply(std::string reply);
    // Decoders on a reply already obtained (the public ones first request an empty reply).
    void decodeStatus(const std::string& reply, int offset);
    void decodeChannelParam(const std::string& reply);

    std::unique_ptr<SerialLine> FLine;              // the open port and its saved settings
    std::shared_ptr<Clock> FClock;
    MessageFn FShowMessage;
    int FIdentifyDepth = 0;                         // identifications running inside one another
    std::mt19937 FRandom;                           // parameter values of the emulated instrument
};

// The trace file for an executable: exeDir + exeName with its extension replaced by ".err"
// ("glimmercraft.exe" -> "glimmercraft.err"; a name without extension gets ".err" appended).
std::string traceFileName(const std::string& exeDir, const std::string& exeName);
