#pragma once

#include <QStringList>

// Replaces list with the serial ports present right now, under the names the driver's Open
// accepts ("COM3" on Windows, the device name such as "ttyUSB0" on Linux), in the order the
// system reports them.
void ListComPorts(QStringList& list);
