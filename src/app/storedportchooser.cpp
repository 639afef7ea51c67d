/*
 * Reads the port name afresh from the settings file each time it is asked.
 */
#include "storedportchooser.h"

#include "inifile.h"
#include "sldriver.h"

StoredPortChooser::StoredPortChooser(std::string iniPath) : iniPath_(std::move(iniPath)) {}

std::string StoredPortChooser::GetPortName()
{
    return IniFile(iniPath_).readString("COMPORT", "NAME", "");
}

void StoredPortChooser::Reconnect(TSLDriver& driver)
{
    // Closes only a connected driver, then opens whatever name is stored.
    if (driver.FConnected)
        driver.Close();
    driver.Open(GetPortName());
}
