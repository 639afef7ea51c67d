#pragma once

#include <memory>
#include <optional>
#include <string>

// The byte-level serial line the driver talks through. Production uses Qt Serial Port
// (QtSerialLine); tests script a fake. All calls return at once except write, which may
// take up to its time-out.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Opens the device named portName exclusively, saves its current settings and applies
    // 57600 8N1, no flow control. On failure returns false and sets errorText to the system's text.
    virtual bool open(const std::string& portName, std::string& errorText) = 0;
    virtual bool isOpen() const = 0;

    // Drops DTR, then RTS. Results are not examined (a pseudo-terminal refuses both).
    virtual void dropModemLines() = 0;

    // Puts the saved settings back and closes the device. Throws SerialError with the
    // system's text when the device cannot be closed; the line then stays open.
    virtual void close() = 0;

    // Writes all bytes in one write, waiting at most timeoutMs. On failure returns false and
    // sets errorText; a short write is not repeated.
    virtual bool write(const std::string& bytes, int timeoutMs, std::string& errorText) = 0;

    // Clears the port's error state and returns the number of bytes waiting right now.
    // On failure returns nothing and sets errorText and errorCode (0 when none was reported).
    virtual std::optional<int> bytesWaiting(std::string& errorText, int& errorCode) = 0;

    // Reads up to count waiting bytes without waiting; returns the bytes actually read.
    virtual std::string read(int count) = 0;
};

// The production line on Qt Serial Port.
std::unique_ptr<SerialLine> makeQtSerialLine();
