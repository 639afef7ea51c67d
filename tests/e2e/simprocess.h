#pragma once

#include <QProcess>
#include <QString>
#include <string>

// glimmercraft-sim as a child process on a fixed link path, so a restarted simulator appears
// where the console already looks. Commanded through its standard input; every wait is bounded
// and keeps the event loop running, so the console goes on polling meanwhile.
class SimProcess {
public:
    SimProcess(const QString& linkPath, const QString& logPath, int channels);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The terminal's device path, "" when the simulator did not start.
    const std::string& devicePath() const { return devicePath_; }

    // Writes a run-time command ("fault silence on", "local", "hangup") and returns at once.
    void send(const std::string& command);
    // Waits for the line the simulator answers a command with ("fault silence on", "hung up").
    bool answered(const std::string& answer, int timeoutMs = 3000);

    // Ends it at once, as a power cut would: the terminal vanishes and the link stays behind.
    void kill();
    bool running() const { return process_.state() != QProcess::NotRunning; }

    QString logText() const;

private:
    QProcess process_;
    QString logPath_;
    std::string devicePath_;
    std::string output_;  // standard output not yet matched by answered()
};
