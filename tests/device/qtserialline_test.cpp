/*
 * Tests the Qt-backed serial line from makeQtSerialLine against a real pseudo-terminal: the line
 * under test opens the slave by its path, and the test reads and writes the master end.
 * PseudoTerminal owns both descriptors. attributes() snapshots the slave's termios settings.
 * waitForBytes polls the line's byte count until a bounded deadline. The tests check the settings
 * applied on open and restored on close, exclusive opening, refusal of non-terminal paths with the
 * system's error text, binary reads, traced commands, and a hang-up surfacing as SerialError.
 */
#include "errors.h"
#include "fakeclock.h"
#include "localeguard.h"
#include "serialline.h"
#include "sldriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Upper bound for anything the kernel passes between the two ends of a pseudo-terminal.
constexpr int transferTimeoutMs = 2000;

// A pseudo-terminal pair: the console opens the slave by its path, the test plays the
// instrument on the master.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        char name[256] = {};
        // name receives the slave's device path, which path() later hands to the line under test.
        // A failure throws before any descriptor is used.
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        path_ = name;
    }
    ~PseudoTerminal()
    {
        // Either descriptor may already be -1. hangUp closes the master and sets it to -1, so the
        // destructor does not close it a second time.
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    // Copying is deleted because two copies would close the same descriptors.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; } // the test's own handle, for tcgetattr

    void send(const std::string& bytes) const
    {
        // A short write fails the test. Being a fatal assertion in a void function, it returns
        // from send only, not from the calling test.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the console wrote, until `count` bytes came or the time-out passed.
    std::string receive(std::size_t count) const
    {
        std::string out;
        QElapsedTimer timer;
        timer.start();
        // Polls in 50 ms slices so the deadline is checked again each time. Each read takes up to
        // 256 bytes, so the result can be shorter than count after a time-out, or longer than
        // count.
        while (out.size() < count && timer.elapsed() < transferTimeoutMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, static_cast<std::size_t>(n));
            }
        }
        return out;
    }

    void hangUp()
    {
        ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

termios attributes(int fd)
{
    termios t{};
    // EXPECT rather than ASSERT, so a failed tcgetattr still returns the zero-initialised struct.
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

// Waits (bounded) until the line reports at least `count` bytes, and returns its last count.
int waitForBytes(SerialLine& line, int count)
{
    QElapsedTimer timer;
    timer.start();
    std::string error;
    int code = 0;
    int seen = 0;
    // The line is asked directly, so no Qt event loop is needed. Between checks, poll with no
    // descriptors serves as a 5 ms sleep.
    while (timer.elapsed() < transferTimeoutMs) {
        const auto n = line.bytesWaiting(error, code);
        EXPECT_TRUE(n.has_value()) << error;
        // On an error the count is taken as 0 and waiting goes on until the deadline.
        seen = n.value_or(0);
        if (seen >= count)
            break;
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 5);
    }
    return seen;
}

} // namespace

TEST(QtSerialLine, AppliesRaw57600EightNOneAndRestoresOnClose)
{
    PseudoTerminal pty;
    // Puts the slave into a known non-raw state first (9600 baud, parity, two stop bits) so the
    // test can tell that open changed it and that close put it back.
    termios cooked = attributes(pty.slave());
    cfsetispeed(&cooked, B9600);
    cfsetospeed(&cooked, B9600);
    cooked.c_cflag |= PARENB | CSTOPB;
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &cooked), 0);
    const termios before = attributes(pty.slave());

    auto line = makeQtSerialLine();
    std::string error;
    ASSERT_TRUE(line->open(pty.path(), error)) << error;
    ASSERT_TRUE(line->isOpen());
    // Read through the test's own slave handle; terminal settings belong to the terminal, so they
    // show what the line set on its descriptor.
    const termios applied = attributes(pty.slave());
    EXPECT_EQ(cfgetispeed(&applied), static_cast<speed_t>(B57600));
    EXPECT_EQ(cfgetospeed(&applied), static_cast<speed_t>(B57600));
    EXPECT_EQ(applied.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(applied.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(applied.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(applied.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(applied.c_oflag & OPOST, 0u);

    line->close();
    EXPECT_FALSE(line->isOpen());
    // After close, both speeds and all four flag words must equal the snapshot taken before open.
    const termios after = attributes(pty.slave());
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(QtSerialLine, OpensExclusivelyAndByBareName)
{
    PseudoTerminal pty;
    // The slave path must start with "/dev/" so that cutting five characters leaves a bare name
    // the line has to resolve itself.
    ASSERT_EQ(pty.path().rfind("/dev/", 0), 0u);
    const std::string bare = pty.path().substr(5); // "pts/N" stands for "/dev/pts/N"

    auto first = makeQtSerialLine();
    auto second = makeQtSerialLine();
    std::string error;
    ASSERT_TRUE(first->open(bare, error)) << error;
    // While first holds the port, a second open of the same device by its full path must fail and
    // fill in an error text.
    EXPECT_FALSE(second->open(pty.path(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second->isOpen());

    first->close();
    error.clear();
    // Once first has closed, the port is free for the second line.
    EXPECT_TRUE(second->open(pty.path(), error)) << error;
}

TEST(QtSerialLine, NonTerminalPathsAreRefusedWithTheSystemText)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("plain.txt").toStdString();
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Row {
        std::string port;
        int error;
    };
    // Each row pairs a path with the errno whose strerror text must end the driver's message. A
    // regular file, a directory and /dev/null fail as not terminals; a missing path fails as not
    // found.
    const Row rows[] = {
        {file, ENOTTY},
        {dir.path().toStdString(), ENOTTY},
        {dir.filePath("absent").toStdString(), ENOENT},
        {"/dev/null", ENOTTY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        auto clock = std::make_shared<FakeClock>();
        std::vector<std::string> messages;
        TSLDriver driver(makeQtSerialLine(), clock, [&](const std::string& m) { messages.push_back(m); });
        driver.Open(row.port);
        // Exactly one message: "Can't open", the port, two spaces, a carriage return, then the
        // system text.
        EXPECT_EQ(messages, std::vector<std::string>{"Can't open " + row.port + "  \r" + std::strerror(row.error)});
        EXPECT_FALSE(driver.lineOpen());
    }
}

TEST(QtSerialLine, CountsAndReadsEverythingWaiting)
{
    PseudoTerminal pty;
    auto line = makeQtSerialLine();
    std::string error;
    ASSERT_TRUE(line->open(pty.path(), error)) << error;

    std::string bytes;
    // Every byte value 0..255, NUL included, followed by a text line, so the count and the read
    // must pass binary data unchanged.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += "A201\n";
    pty.send(bytes);
    // No event loop runs here: the count must see bytes Qt has not been told about yet.
    EXPECT_EQ(waitForBytes(*line, static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    // One read returns all 261 bytes as sent, after which nothing is left waiting.
    EXPECT_EQ(line->read(static_cast<int>(bytes.size())), bytes);
    int code = 0;
    EXPECT_EQ(line->bytesWaiting(error, code), 0);
}

TEST(QtSerialLine, DriverWritesAndTracesCommandLines)
{
    // The German locale is pinned so the trace stamp has a fixed form.
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir dir;
    PseudoTerminal pty;
    auto clock = std::make_shared<FakeClock>();
    TSLDriver driver(makeQtSerialLine(), clock);
    driver.FTraceFile = dir.filePath("trace.err").toStdString();
    driver.FErrLog = true;
    // With FRemote true, SendLine writes without first draining input, so the trace holds only the
    // SendLine record.
    driver.FRemote = true;
    std::string error;
    ASSERT_TRUE(driver.line().open(pty.path(), error)) << error;

    driver.SendLine("S20");
    // The driver appends a line feed to the command.
    EXPECT_EQ(pty.receive(4), "S20\n");
    QFile trace(QString::fromStdString(driver.FTraceFile));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    // The stamp comes from FakeClock's base time. After it come the function name, the sent text
    // with its line feed, " !EOL" and CR LF.
    EXPECT_EQ(trace.readAll().toStdString(), "14.03.13 09:05:07 SendLine S20\n !EOL\r\n");
}

TEST(QtSerialLine, HangUpRaisesFromGetLine)
{
    PseudoTerminal pty;
    auto clock = std::make_shared<FakeClock>();
    TSLDriver driver(makeQtSerialLine(), clock);
    std::string error;
    ASSERT_TRUE(driver.line().open(pty.path(), error)) << error;
    // Nothing waiting yields an empty string, not an exception.
    EXPECT_EQ(driver.GetLine(), "");

    // Closing the master hangs up the slave. The next GetLine must throw, yet the driver still
    // counts the line as open.
    pty.hangUp();
    EXPECT_THROW(driver.GetLine(), SerialError);
    EXPECT_TRUE(driver.lineOpen());
}

