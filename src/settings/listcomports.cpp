/*
 * Fills a list with the names of the serial ports present right now.
 */
#include "listcomports.h"

#include <QSerialPortInfo>

void ListComPorts(QStringList& list)
{
    list.clear();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports)
        list.append(port.portName());
}
