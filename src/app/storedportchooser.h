#pragma once

#include "portchooser.h"

#include <string>

// Port choice without a dialog: the port name stored in the settings file (COMPORT/NAME).
// Stands in until the port dialog is part of the build.
class StoredPortChooser : public PortChooser {
public:
    explicit StoredPortChooser(std::string iniPath);
    std::string GetPortName() override;
    void Reconnect(TSLDriver& driver) override;

private:
    std::string iniPath_;
};
