// Runs the console against glimmercraft-sim for a fixed time and reports the command rate on
// the line, the CPU time per second of polling, the peak memory and the time from start to
// the first status poll.
//   build/bench/console_bench [seconds]     (default 10)
#include "mainform.h"
#include "portchooser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Passes everything to the real line and notes when each command was written.
class CountingLine : public SerialLine {
public:
    // The line keeps only a reference to the timer, so the timer must outlive the line; in main
    // both live until the end of main, and main starts the timer before the form is shown.
    CountingLine(std::unique_ptr<SerialLine> inner, const QElapsedTimer& clock) : inner_(std::move(inner)), clock_(clock) {}

    bool open(const std::string& portName, std::string& errorText) override { return inner_->open(portName, errorText); }
    bool isOpen() const override { return inner_->isOpen(); }
    void dropModemLines() override { inner_->dropModemLines(); }
    void close() override { inner_->close(); }
    bool write(const std::string& bytes, int timeoutMs, std::string& errorText) override
    {
        // Every write is counted before the inner line tries it, so failed writes count as
        // commands on the line too.
        ++writes;
        // Only the first exact "S20\n" write is timed; if no status poll is ever written, the
        // value stays -1 and is printed as -1.
        if (firstStatusPollMs < 0 && bytes == "S20\n")
            firstStatusPollMs = clock_.elapsed();
        return inner_->write(bytes, timeoutMs, errorText);
    }
    std::optional<int> bytesWaiting(std::string& errorText, int& errorCode) override
    {
        return inner_->bytesWaiting(errorText, errorCode);
    }
    std::string read(int count) override { return inner_->read(count); }

    long long writes = 0;
    qint64 firstStatusPollMs = -1;

private:
    std::unique_ptr<SerialLine> inner_;
    const QElapsedTimer& clock_;
};

class FixedPort : public PortChooser {
public:
    explicit FixedPort(std::string p) : port(std::move(p)) {}
    std::string GetPortName() override { return port; }
    // Opens the same port again without closing the driver first.
    void Reconnect(TSLDriver& driver) override { driver.Open(port); }
    std::string port;
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Returns ru_maxrss as the kernel reports it: the largest resident size of the process so far,
// which Linux gives in KiB.
long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; otherwise the window runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi yields 0 for text that is not a number, so "abc" or "-5" both become a 1-second run.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int channels = 4;

    QTemporaryDir dir;
    QProcess sim;
    sim.setProgram(QStringLiteral(GLIMMERCRAFT_SIM));
    sim.setArguments({"--channels", QString::number(channels), "--model", "1", "--serial", "123456", "--log",
                      dir.filePath("sim.log")});
    sim.start();
    // The simulator must start and print its first line within 5 s each; that first line is read
    // as the port name.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "console_bench: the simulator did not start\n");
        return 1;
    }
    const std::string port = sim.readLine().trimmed().toStdString();

    QElapsedTimer clock;
    auto line = std::make_unique<CountingLine>(makeQtSerialLine(), clock);
    // The reference stays valid after ownership moves into the services, because the form holds
    // the line for as long as it lives.
    CountingLine& counted = *line;
    int messages = 0;
    TMainForm::Services services;
    services.line = std::move(line);
    services.showMessage = [&](const std::string& text) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", text.c_str());
    };
    services.iniPath = dir.filePath("glimmercraft.ini").toStdString();
    TMainForm form(std::move(services));
    FixedPort chooser(port);
    form.setPortChooser(&chooser);

    // Starting the clock just before FormShow puts the connection time and the first status poll
    // on the same zero.
    clock.start();
    form.FormShow();
    const qint64 shownMs = clock.elapsed();
    // These baselines are taken after FormShow returns, so identification traffic and start-up CPU
    // fall outside the rates.
    const long long writesBefore = counted.writes;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer window;
    window.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    // The window is measured by its own timer, not taken as the requested seconds, because exec
    // can return a little later.
    const double wall = static_cast<double>(window.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const long long commands = counted.writes - writesBefore;
    // Stopping the timer keeps polling from writing while the simulator is terminated.
    form.Timer1->stop();

    // The protocol's floor: the probe's 1000 ms wait, the S0 request's 20 ms and the S12
    // request's 200 + 10 x (channels - 1) ms.
    const int floorMs = 1000 + 20 + 200 + 10 * (channels - 1);
    // With four channels, the printed floor comes to 1000 + 20 + 200 + 30 = 1250 ms.
    std::printf("connected:                 %s\n", form.FDriver->FConnected ? "yes" : "no");
    std::printf("polling window:            %.2f s\n", wall);
    // For example, 500 commands in a 10.0 s window prints 50.0.
    std::printf("commands on the line:      %.1f per second (design 50)\n", static_cast<double>(commands) / wall);
    std::printf("CPU time:                  %.1f ms per second of polling\n", 1000.0 * cpu / wall);
    std::printf("peak memory (max RSS):     %ld KiB\n", peakKiB());
    std::printf("start to connected:        %lld ms\n", static_cast<long long>(shownMs));
    std::printf("start to first status poll: %lld ms (floor %d ms)\n",
                static_cast<long long>(counted.firstStatusPollMs), floorMs);
    std::printf("operator messages:         %d\n", messages);
    sim.terminate();
    sim.waitForFinished(3000);
    // The exit status reports whether the form was still connected when the window ended.
    return form.FDriver->FConnected ? 0 : 1;
}
