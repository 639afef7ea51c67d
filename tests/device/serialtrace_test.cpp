/*
 * Tests TSLDriver's trace file and line handling over FakeSerialLine, using the DriverTest
 * fixture's driver, fake line, clock, folder and trace helpers. SerialTrace adds a pinned German
 * locale so every stamp matches the stamp constant. The tests cover the trace file name rule, the
 * driver's defaults, what SendLine, GetLine and WriteErrLog do on a closed or open line, the
 * record format, write time-outs, how errors are traced or raised, and how Close hands the
 * instrument back and copes with failures.
 */
#include "driverfixture.h"
#include "errors.h"
#include "exedir.h"
#include "localeguard.h"

namespace {

// The trace stamps of the fake clock's base time in the pinned German locale.
constexpr const char* stamp = "14.03.13 09:05:07";

class SerialTrace : public DriverTest {
protected:
    // Held for the whole test, so each record's stamp has the form of the stamp constant.
    LocaleGuard locale{QLocale(QLocale::German, QLocale::Germany)};
};

} // namespace

TEST(TraceFileName, ExtensionReplacedOrAppended)
{
    struct Row {
        const char* exe;
        const char* trace;
    };
    // The last extension, if any, is replaced by ".err"; otherwise ".err" is appended. So
    // "my.console.bin" loses only ".bin".
    const Row rows[] = {
        {"glimmercraft", "/opt/gc/glimmercraft.err"},
        {"glimmercraft.exe", "/opt/gc/glimmercraft.err"},
        {"my.console.bin", "/opt/gc/my.console.err"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(traceFileName("/opt/gc/", row.exe), row.trace);
}

TEST(TraceFileName, DriverDefaultsBesideTheExecutable)
{
    auto clock = std::make_shared<FakeClock>();
    TSLDriver driver(std::make_unique<FakeSerialLine>(clock), clock);
    // By default the trace takes the test executable's name with ".err", in the executable's
    // folder.
    EXPECT_EQ(driver.FTraceFile, GetExeDir() + "device_tests.err");
    EXPECT_EQ(driver.FEmulationFile, GetExeDir() + "EmulChan.ini");
    EXPECT_FALSE(driver.FErrLog);
    EXPECT_FALSE(driver.FConnected);
    EXPECT_FALSE(driver.lineOpen());
    EXPECT_EQ(driver.FSelChannel, 0);
    EXPECT_EQ(driver.FDelay, 0);
}

TEST_F(SerialTrace, ClosedLineSendsReadsAndTracesNothing)
{
    // With the line closed, SendLine writes nothing and GetLine returns "" while leaving the 4
    // arrived bytes pending. Even with FErrLog on, no trace file appears.
    driver->FErrLog = true;
    fake->arriveNow("A11\n");
    driver->SendLine("S20");
    EXPECT_EQ(driver->GetLine(), "");
    EXPECT_TRUE(fake->writes().empty());
    EXPECT_EQ(fake->pendingBytes(), 4);
    EXPECT_FALSE(traceExists());
}

TEST_F(SerialTrace, RecordFormatOfSendAndEmptyRead)
{
    driver->FErrLog = true;
    driver->FRemote = true;
    openLine();
    driver->SendLine("S20");
    EXPECT_EQ(driver->GetLine(), "");
    // The sent text keeps its line feed. The empty read leaves two spaces between "GetLine" and
    // "!EOL".
    EXPECT_EQ(trace(), std::string(stamp) + " SendLine S20\n !EOL\r\n" + stamp + " GetLine  !EOL\r\n");
}

TEST_F(SerialTrace, RecordTextIsWrittenByteForByteAndTimeLeftOutAtMidnight)
{
    driver->FErrLog = true;
    clock->setBase(QDateTime(QDate(2013, 3, 14), QTime(0, 0, 0)));
    // Six bytes including CR, LF, NUL and 0xFF, built with an explicit length so the NUL survives.
    // The trace must hold them byte for byte.
    const std::string bytes("A2\r\n\0\xff", 6);
    driver->WriteErrLog(bytes);
    clock->advance(1000);
    driver->WriteErrLog("x");
    // At exactly 00:00:00 the stamp is the date alone; one second later the time appears.
    EXPECT_EQ(trace(), "14.03.13 " + bytes + " !EOL\r\n" + "14.03.13 00:00:01 x !EOL\r\n");
}

TEST_F(SerialTrace, TracingOffTouchesNoFile)
{
    openLine();
    driver->SendLine("S20");
    fake->arriveNow("A20301\n");
    driver->GetLine();
    driver->WriteErrLog("text");
    EXPECT_FALSE(traceExists());
}

TEST_F(SerialTrace, UnwritableTraceRaisesFileError)
{
    driver->FErrLog = true;
    driver->FTraceFile = dir.filePath("missing/folder/trace.err").toStdString();
    // A trace path inside folders that do not exist makes WriteErrLog throw FileError.
    EXPECT_THROW(driver->WriteErrLog("x"), FileError);
}

TEST_F(SerialTrace, LocalControlDrainsInputBeforeEachCommand)
{
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        // A fresh driver and trace file on each pass, so the state of the local and remote runs
        // does not mix.
        driver = std::make_unique<TSLDriver>(std::make_unique<FakeSerialLine>(clock), clock);
        fake = static_cast<FakeSerialLine*>(&driver->line());
        driver->FTraceFile = dir.filePath(remote ? "remote.err" : "local.err").toStdString();
        driver->FErrLog = true;
        driver->FRemote = remote;
        openLine();
        fake->arriveNow("stale\n");
        driver->SendLine("S20");
        ASSERT_EQ(fake->writes().size(), 1u);
        EXPECT_EQ(fake->writes()[0].bytes, "S20\n");
        // Under local control SendLine first reads the 6 stale bytes and traces them as a GetLine
        // record. Under remote control they stay pending.
        EXPECT_EQ(fake->pendingBytes(), remote ? 6 : 0);
        const std::string expected = remote ? std::string(stamp) + " SendLine S20\n !EOL\r\n"
                                            : std::string(stamp) + " GetLine stale\n !EOL\r\n" + stamp
                                                  + " SendLine S20\n !EOL\r\n";
        EXPECT_EQ(trace(), expected);
    }
}

TEST_F(SerialTrace, WriteTimeoutGrowsWithTheLine)
{
    driver->FRemote = true;
    openLine();
    driver->SendLine("S20");
    driver->SendLine("#S123456");
    ASSERT_EQ(fake->writes().size(), 2u);
    // The time-out is 500 ms plus 500 ms per byte of the line with its line feed: "S20" is 4
    // bytes, 2500 ms; "#S123456" is 9 bytes, 5000 ms.
    EXPECT_EQ(fake->writes()[0].timeoutMs, 500 + 500 * 4);
    EXPECT_EQ(fake->writes()[1].timeoutMs, 500 + 500 * 9);
}

TEST_F(SerialTrace, FailedWriteIsTracedNotRaised)
{
    driver->FErrLog = true;
    driver->FRemote = true;
    openLine();
    fake->failWrite("Resource temporarily unavailable");
    EXPECT_NO_THROW(driver->SendLine("S20"));
    // The failure text becomes a record of its own after the SendLine record, and the line stays
    // open.
    EXPECT_EQ(trace(), std::string(stamp) + " SendLine S20\n !EOL\r\n" + stamp
                           + " Resource temporarily unavailable !EOL\r\n");
    EXPECT_TRUE(driver->lineOpen());
}

TEST_F(SerialTrace, GetLineReadsExactlyWhatWaits)
{
    openLine();
    // GetLine returns only what is already waiting: "A2" now, nothing before 5 ms have passed,
    // then "01\nA4" in one piece, line feed included.
    fake->arriveNow("A2");
    fake->arriveAt(5, "01\nA4");
    EXPECT_EQ(driver->GetLine(), "A2");
    EXPECT_EQ(driver->GetLine(), "");
    clock->advance(5);
    EXPECT_EQ(driver->GetLine(), "01\nA4");
}

TEST_F(SerialTrace, PortErrorRaisesTextAndCode)
{
    openLine();
    fake->failBytesWaiting("Device disappeared from the system", 3);
    try {
        driver->GetLine();
        FAIL() << "no exception";
    } catch (const SerialError& e) {
        // The message is the port's error text, "; ", then the code.
        EXPECT_STREQ(e.what(), "Device disappeared from the system; 3");
    }
    EXPECT_TRUE(driver->lineOpen());
}

TEST_F(SerialTrace, CloseOpenLineHandsBackToLocalControl)
{
    openLine();
    driver->FConnected = true;
    driver->FRemote = true;
    driver->FChannelCount = 4;
    driver->Close();
    // A connected open line gets "S11", a 10 ms sleep, one modem drop and one close. FRemote and
    // FChannelCount are left unchanged.
    EXPECT_EQ(fake->commands(), std::vector<std::string>{"S11"});
    EXPECT_EQ(clock->sleeps(), std::vector<int>{10});
    EXPECT_EQ(fake->modemDrops(), 1);
    EXPECT_EQ(fake->closeCount(), 1);
    EXPECT_FALSE(driver->lineOpen());
    EXPECT_FALSE(driver->FConnected);
    EXPECT_TRUE(driver->FRemote);
    EXPECT_EQ(driver->FChannelCount, 4);
}

TEST_F(SerialTrace, CloseClosedLineOnlyClearsConnected)
{
    driver->FConnected = true;
    driver->Close();
    // A closed line gets no command, no sleep and no modem drop; only FConnected is cleared.
    EXPECT_TRUE(fake->writes().empty());
    EXPECT_TRUE(clock->sleeps().empty());
    EXPECT_EQ(fake->modemDrops(), 0);
    EXPECT_FALSE(driver->FConnected);
}

TEST_F(SerialTrace, CloseFailureKeepsLineAndConnection)
{
    openLine();
    driver->FConnected = true;
    fake->failClose("Bad file descriptor");
    // A failing close propagates SerialError, and the driver keeps both the line and the
    // connection state.
    EXPECT_THROW(driver->Close(), SerialError);
    EXPECT_TRUE(driver->lineOpen());
    EXPECT_TRUE(driver->FConnected);
}

TEST_F(SerialTrace, CloseReleasesAPortThatHasGoneAway)
{
    // An unplugged adapter under local control: the drain before "S11" cannot read the port.
    openLine();
    driver->FConnected = true;
    driver->FRemote = false;
    driver->FErrLog = true;
    fake->failBytesWaiting("Input/output error", 5);
    // The read error from the drain is traced, not raised, and the port is still closed. The error
    // record is the only record in the trace.
    EXPECT_NO_THROW(driver->Close());
    EXPECT_FALSE(driver->lineOpen());
    EXPECT_FALSE(driver->FConnected);
    EXPECT_EQ(fake->closeCount(), 1);
    EXPECT_EQ(trace(), std::string(stamp) + " Input/output error; 5 !EOL\r\n");
}
