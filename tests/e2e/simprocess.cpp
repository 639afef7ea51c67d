#include "simprocess.h"

#include <QFile>
#include <QTest>

namespace {
// Start-up and answers take milliseconds; these only guard against a simulator that hangs.
const int startMs = 5000;
const int stopMs = 3000;
} // namespace

SimProcess::SimProcess(const QString& linkPath, const QString& logPath, int channels) : logPath_(logPath)
{
    process_.setProgram(QStringLiteral(GLIMMERCRAFT_SIM));
    process_.setArguments({"--model", "1", "--channels", QString::number(channels), "--serial", "E2E001",
                           "--link", linkPath, "--log", logPath});
    process_.start();
    if (!process_.waitForStarted(startMs))
        return;
    // The first line of standard output is the terminal's path.
    if (QTest::qWaitFor([this] { return process_.canReadLine() || !running(); }, startMs) && process_.canReadLine())
        devicePath_ = process_.readLine().trimmed().toStdString();
}

SimProcess::~SimProcess()
{
    if (!running())
        return;
    process_.terminate();
    if (!process_.waitForFinished(stopMs))
        process_.kill();
    process_.waitForFinished(stopMs);
}

void SimProcess::send(const std::string& command)
{
    process_.write(QByteArray::fromStdString(command + "\n"));
    // Into the pipe now, before whatever the caller does next reaches the terminal.
    process_.waitForBytesWritten(stopMs);
}

bool SimProcess::answered(const std::string& answer, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        output_ += process_.readAllStandardOutput().toStdString();
        const std::size_t at = output_.find(answer + "\n");
        if (at == std::string::npos)
            return false;
        output_.erase(0, at + answer.size() + 1);
        return true;
    }, timeoutMs);
}

void SimProcess::kill()
{
    process_.kill();
    process_.waitForFinished(stopMs);
}

QString SimProcess::logText() const
{
    QFile f(logPath_);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}
