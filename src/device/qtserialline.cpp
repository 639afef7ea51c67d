#include "serialline.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// A bare name ("ttyUSB0", "pts/7") lives under /dev; a path is used as it is.
std::string devicePath(const std::string& portName)
{
    if (!portName.empty() && portName.front() == '/')
        return portName;
    return "/dev/" + portName;
}
#endif

// The instrument's line on Qt Serial Port: 57600 8N1, no flow control, DTR and RTS off.
// QSerialPort takes the port exclusively and puts the port's own settings back on close.
class QtSerialLine final : public SerialLine {
public:
    ~QtSerialLine() override
    {
        if (port_.isOpen())
            port_.close();
    }

    bool open(const std::string& portName, std::string& errorText) override
    {
        if (port_.isOpen())
            port_.close();
#ifdef Q_OS_WIN
        const std::string path = portName;
#else
        const std::string path = devicePath(portName);
        // Only a terminal device is a serial line; anything else (a file, a folder) is refused
        // with the system's own text rather than opened.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            errorText = std::strerror(errno);
            return false;
        }
        if (!S_ISCHR(info.st_mode)) {
            errorText = std::strerror(ENOTTY);
            return false;
        }
#endif
        port_.setPortName(QString::fromStdString(path));
        port_.clearError();
        if (!port_.open(QIODevice::ReadWrite)) {
            errorText = port_.errorString().toStdString();
            port_.clearError();
            return false;
        }
#ifndef Q_OS_WIN
        if (::isatty(static_cast<int>(port_.handle())) == 0) {
            port_.close();
            errorText = std::strerror(ENOTTY);
            return false;
        }
#endif
        port_.setBaudRate(QSerialPort::Baud57600);
        port_.setDataBits(QSerialPort::Data8);
        port_.setParity(QSerialPort::NoParity);
        port_.setStopBits(QSerialPort::OneStop);
        port_.setFlowControl(QSerialPort::NoFlowControl);
        dropModemLines();
        port_.clearError();
        return true;
    }

    bool isOpen() const override { return port_.isOpen(); }

    void dropModemLines() override
    {
        // A pseudo-terminal has no modem lines and refuses both; that is harmless.
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(false);
        port_.clearError();
    }

    void close() override
    {
        // QSerialPort always lets go of the device, so there is no "still open" failure here.
        port_.close();
        port_.clearError();
    }

    bool write(const std::string& bytes, int timeoutMs, std::string& errorText) override
    {
        port_.clearError();
        const qint64 queued = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
        if (queued < 0) {
            errorText = port_.errorString().toStdString();
            port_.clearError();
            return false;
        }
        const QDeadlineTimer deadline(timeoutMs);
        while (port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
                errorText = port_.errorString().toStdString();
                // What did not go out in time is dropped, not sent late behind the next command.
                port_.clear(QSerialPort::Output);
                port_.clearError();
                return false;
            }
        }
        return true;
    }

    std::optional<int> bytesWaiting(std::string& errorText, int& errorCode) override
    {
        if (!port_.isOpen()) {
            errorText = "Device is not open";
            errorCode = QSerialPort::NotOpenError;
            return std::nullopt;
        }
        // bytesAvailable() only counts what Qt has already pulled from the device; a zero wait
        // pulls in whatever is waiting now. It reports a time-out when nothing is.
        port_.waitForReadyRead(0);
        if (port_.error() == QSerialPort::TimeoutError)
            port_.clearError();
        if (port_.error() != QSerialPort::NoError) {
            errorText = port_.errorString().toStdString();
            errorCode = static_cast<int>(port_.error());
            port_.clearError();
            return std::nullopt;
        }
        return static_cast<int>(port_.bytesAvailable());
    }

    std::string read(int count) override
    {
        if (count <= 0)
            return {};
        const QByteArray bytes = port_.read(count);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

private:
    QSerialPort port_;
};

} // namespace

std::unique_ptr<SerialLine> makeQtSerialLine()
{
    return std::make_unique<QtSerialLine>();
}
