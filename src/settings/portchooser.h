#pragma once

#include <string>

class TSLDriver;

// Where the main window gets its port: the stored port name and the operator's re-choice.
// The port dialog implements it; tests use a fake.
class PortChooser {
public:
    virtual ~PortChooser() = default;
    // The stored port name; prompts until one is stored.
    virtual std::string GetPortName() = 0;
    // Hands the instrument back, lets the operator choose again and reopens driver.
    virtual void Reconnect(TSLDriver& driver) = 0;
};
