#pragma once

#include <stdexcept>
#include <string>

// Errors the device link raises; every one carries a message an operator can read.
// The console's handler guard shows what() in a message box and goes on.
class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A position beyond the end of a reply, or a channel or parameter number out of its bounds.
class RangeError : public DeviceError {
public:
    using DeviceError::DeviceError;
};

// A numeric field that is not a decimal number.
class ConversionError : public DeviceError {
public:
    using DeviceError::DeviceError;
};

// A reply the protocol does not allow, e.g. a control mode other than local or remote ("Error " + reply).
class ProtocolError : public DeviceError {
public:
    using DeviceError::DeviceError;
};

// The serial port failed: its state cannot be read, or it cannot be closed.
class SerialError : public DeviceError {
public:
    using DeviceError::DeviceError;
};

// A file (trace, data file, log, settings) cannot be created, opened, written or closed.
class FileError : public DeviceError {
public:
    using DeviceError::DeviceError;
};

// Arithmetic overflow, e.g. a recorder interval whose milliseconds exceed 32 bits.
class OverflowError : public DeviceError {
public:
    using DeviceError::DeviceError;
};
