// Fuzz target: arbitrary bytes arriving on the serial line while the main window polls. They go
// through the polling cycle's reply accumulator, tick by tick, into HandleReply; replies come
// whole, split, late, glued together or never (time-out, re-identification). The only messages
// the operator may see are the console's own: the decoders' errors, the injected line failure
// and the refusals of identification. Invariants of the cycle are checked after every tick.
//
// Input layout (missing header bytes count as 0):
//   byte 0  bits 0-1 channel count - 1; bit 2 model "5" (Zelk mini) instead of "1"; bit 3 service
//           view; bit 4 trace on (FErrLog); bit 5 the instrument answers "S0" with its
//           identification and "S12" with "A12" by itself after start-up; bits 6-7 the channel
//           selector (RadioGroup1)
//   byte 1  parameter tab, b % 6
//   byte 2  request buttons clicked before the first tick: bit 0 RemoteBitBtn, bit 1 SLDsBitBtn,
//           bits 2-5 SLD1BitBtn..SLD4BitBtn, bit 6 BitBtn1 (serial number)
//   then codes along a timeline of 20 ms ticks:
//     0x00-0x3f  the next c bytes arrive on the line at this point; the timeline moves one tick
//     0x40-0x7f  at this point (c & 15): 0-6 click a button of byte 2, 7 SettingsButton, 8 the
//                line hangs up (every look at its input fails until the port is closed), 9 writes
//                fail, 10 writes work again, 11-14 channel selector 1-4, 15 next parameter tab
//     0x80-0xff  silence: the timeline moves (c & 0x7f) + 1 ticks
// The window is ticked while the timeline lasts, at most maxTicks times; blocking exchanges inside
// a tick (identification, the serial number) sleep on the clock, so bytes due meanwhile arrive
// during them. Every message box and the serial-number box deliver a tick of their own, which
// must do nothing.

#include "fuzzsupport.h"
#include "mainform.h"
#include "portchooser.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int tickMs = 20;
// Enough for two reply time-outs (101 waiting ticks each) within one input.
constexpr int maxTicks = 300;
constexpr const char portName[] = "ttyFUZZ0";
constexpr const char hangUpText[] = "Input/output error";
constexpr int hangUpCode = 5;
constexpr const char writeErrorText[] = "Write failed";
constexpr const char enteredSerial[] = "FZ0001";

// Time that passes only when the harness or a blocking wait moves it, and never waits.
class StepClock final : public Clock {
public:
    void sleep(int ms) override { ms_ += ms > 0 ? ms : 0; }
    QDateTime now() const override { return base_.addMSecs(ms_); }
    void advance(int ms) { ms_ += ms; }
    std::int64_t ms() const { return ms_; }

private:
    const QDateTime base_{QDate(2013, 3, 14), QTime(9, 5, 7)};
    std::int64_t ms_ = 0;
};

// A line whose input arrives at given clock times, and which can answer the connection
// commands itself, hang up and fail writes.
class TimelineLine final : public SerialLine {
public:
    TimelineLine(std::shared_ptr<StepClock> clock, std::string identification)
        : clock_(std::move(clock)), identification_(std::move(identification))
    {
    }

    void arriveAt(std::int64_t ms, std::string bytes) { arrivals_.push_back({ms, std::move(bytes)}); }
    void setAnswering(bool on) { answering_ = on; }
    void hangUp() { hungUp_ = true; }
    void failWrites(bool on) { failWrites_ = on; }
    // Every line the driver tried to write, without its line feed.
    const std::vector<std::string>& commands() const { return commands_; }

    bool open(const std::string&, std::string&) override
    {
        // What arrived while the port was closed is lost; a replugged adapter works again.
        collect();
        inbox_.clear();
        open_ = true;
        hungUp_ = false;
        return true;
    }
    bool isOpen() const override { return open_; }
    void dropModemLines() override {}
    void close() override
    {
        open_ = false;
        inbox_.clear();
    }
    bool write(const std::string& bytes, int, std::string& errorText) override
    {
        commands_.push_back(bytes.ends_with('\n') ? bytes.substr(0, bytes.size() - 1) : bytes);
        if (failWrites_) {
            errorText = writeErrorText;
            return false;
        }
        if (answering_ && bytes == "S0\n")
            inbox_ += identification_;
        else if (answering_ && bytes == "S12\n")
            inbox_ += "A12\n";
        return true;
    }
    std::optional<int> bytesWaiting(std::string& errorText, int& errorCode) override
    {
        if (hungUp_) {
            errorText = hangUpText;
            errorCode = hangUpCode;
            return std::nullopt;
        }
        collect();
        return static_cast<int>(inbox_.size());
    }
    std::string read(int count) override
    {
        const std::size_t n = std::min(inbox_.size(), static_cast<std::size_t>(std::max(count, 0)));
        std::string out = inbox_.substr(0, n);
        inbox_.erase(0, n);
        return out;
    }

private:
    struct Arrival {
        std::int64_t ms;
        std::string bytes;
    };

    void collect()
    {
        while (!arrivals_.empty() && arrivals_.front().ms <= clock_->ms()) {
            inbox_ += arrivals_.front().bytes;
            arrivals_.pop_front();
        }
    }

    std::shared_ptr<StepClock> clock_;
    std::string identification_;
    std::deque<Arrival> arrivals_; // in time order: the harness schedules them so
    std::string inbox_;
    std::vector<std::string> commands_;
    bool open_ = false;
    bool answering_ = true;
    bool hungUp_ = false;
    bool failWrites_ = false;
};

// The stored port, reopened as the port dialog does after the operator confirms it.
class FixedPortChooser final : public PortChooser {
public:
    std::string GetPortName() override { return portName; }
    void Reconnect(TSLDriver& driver) override
    {
        if (driver.FConnected)
            driver.Close();
        driver.Open(GetPortName());
    }
};

bool isReplyStart(char c)
{
    return c == 'A' || c == 'a';
}

// The texts the console may show: the decoders' errors (range, conversion, the control-mode
// "Error " + reply), the injected line failure, and the messages of opening and identification.
// The guard reads an error's text as a C string, so a NUL byte in the quoted reply field (at most
// five characters) of a conversion error cuts the text there.
bool consoleMessage(const std::string& m)
{
    constexpr std::size_t longestField = 5;
    static const std::string lineFailure = std::string(hangUpText) + "; " + std::to_string(hangUpCode);
    static const std::string noDevice = std::string("No valid device in ") + portName;
    return m == lineFailure || m == noDevice || m == TSLDriver::UnsupportedDeviceText
           || (m.starts_with("Reply position ") && m.ends_with("-character reply"))
           || (m.starts_with("Channel number ") && m.ends_with(" is out of range 1..4"))
           || (m.starts_with("Parameter number ") && m.ends_with(" is out of range 1..6"))
           || (m.starts_with("'") && (m.ends_with("' is not a valid integer value") || m.size() <= 1 + longestField))
           || (m.starts_with("Error ") && m.size() >= 8 && isReplyStart(m[6]) && m[7] == '1');
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz_poll";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The settings files for the four choices of service view and trace, written once.
const std::string& iniFile(bool serviceView, bool trace)
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        for (int i = 0; i < 4; ++i) {
            paths.push_back(fuzzDir() + "poll" + std::to_string(i) + ".ini");
            writeWholeFile(paths.back(), std::string("[SETTINGS]\r\nSERVICEVIEW=") + ((i & 1) ? "1" : "0")
                                             + "\r\nERRLOG=" + ((i & 2) ? "1" : "0") + "\r\n");
        }
        return paths;
    }();
    return files[(serviceView ? 1u : 0u) | (trace ? 2u : 0u)];
}

// The command the cycle sends on a request turn with no request pending.
std::string periodicPoll(const TMainForm& form)
{
    if (!form.FServiceView)
        return "S20";
    return "S3" + std::to_string(form.RadioGroup1->ItemIndex() + 1) + std::to_string(form.FParam);
}

bool requestTurnCommand(const std::string& cmd, const TMainForm& form)
{
    static const char* const requests[] = {"S11", "S12", "S21", "S22", "S23", "S24", "S29", "S41"};
    for (const char* r : requests) {
        if (cmd == r)
            return true;
    }
    return cmd == periodicPoll(form);
}

class Harness {
public:
    explicit Harness(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    void run()
    {
        const unsigned setup = byte(0);
        const int channels = static_cast<int>(setup & 3) + 1;
        const char model = (setup & 4) ? '5' : '1';
        const bool serviceView = setup & 8;
        const bool trace = setup & 16;
        const bool answering = setup & 32;

        auto line = std::make_unique<TimelineLine>(
            clock_, std::string("A0") + model + std::to_string(channels) + "3" + "123456\n");
        line_ = line.get();
        TMainForm::Services services;
        services.line = std::move(line);
        services.clock = clock_;
        services.showMessage = [this](const std::string& text) { message(text); };
        services.inputBox = [this](const std::string&, const std::string&, const std::string&) { return inputBox(); };
        services.iniPath = iniFile(serviceView, trace);
        services.exeDir = fuzzDir();
        form_ = std::make_unique<TMainForm>(std::move(services));
        form_->FDriver->FTraceFile = fuzzDir() + "poll.err";
        form_->setPortChooser(&chooser_);
        form_->FormShow();
        if (!form_->FDriver->FConnected || !form_->FDriver->FRemote || !form_->Timer1->isActive() || !messages_.empty()
            || form_->FServiceView != serviceView || form_->FDriver->FErrLog != trace)
            fuzzFail("the window did not start connected and remote");
        line_->setAnswering(answering);

        form_->RadioGroup1->setItemIndex(static_cast<int>(setup >> 6));
        form_->ParametersTabSet->setCurrentIndex(static_cast<int>(byte(1) % 6));
        for (int button = 0; button < 7; ++button) {
            if (byte(2) & (1u << button))
                act(button);
        }
        checkFields();

        schedule();
        for (int tick = 0; tick < maxTicks && (nextAction_ < actions_.size() || clock_->ms() < timelineEnd_); ++tick) {
            clock_->advance(tickMs);
            while (nextAction_ < actions_.size() && actions_[nextAction_].ms <= clock_->ms())
                act(actions_[nextAction_++].code);
            // The real timer delivers no ticks while it is stopped.
            if (form_->Timer1->isActive())
                checkedTick();
        }

        if (trace)
            checkTrace();
        form_.reset();
    }

private:
    struct Action {
        std::int64_t ms;
        unsigned code;
    };

    unsigned byte(std::size_t i) const { return i < size_ ? data_[i] : 0u; }

    // Turns the codes after the header into arrivals on the line and timed actions.
    void schedule()
    {
        std::int64_t at = clock_->ms() + tickMs;
        for (std::size_t i = 3; i < size_;) {
            const unsigned code = data_[i++];
            if (code < 0x40) {
                const std::size_t n = std::min<std::size_t>(code, size_ - i);
                line_->arriveAt(at, std::string(reinterpret_cast<const char*>(data_) + i, n));
                i += n;
                at += tickMs;
            } else if (code < 0x80) {
                actions_.push_back({at, code & 15u});
            } else {
                at += static_cast<std::int64_t>((code & 0x7fu) + 1) * tickMs;
            }
        }
        timelineEnd_ = at;
    }

    void act(unsigned code)
    {
        QPushButton* const buttons[] = {form_->RemoteBitBtn, form_->SLDsBitBtn, form_->SLD1BitBtn, form_->SLD2BitBtn,
                                        form_->SLD3BitBtn,   form_->SLD4BitBtn, form_->BitBtn1,    form_->SettingsButton};
        if (code < 8)
            buttons[code]->click();
        else if (code == 8)
            line_->hangUp();
        else if (code == 9 || code == 10)
            line_->failWrites(code == 9);
        else if (code < 15)
            form_->RadioGroup1->setItemIndex(static_cast<int>(code) - 11);
        else
            form_->ParametersTabSet->setCurrentIndex((form_->ParametersTabSet->currentIndex() + 1) % 6);
        checkFields();
    }

    // One tick of the cycle and the invariants that hold by its design.
    void checkedTick()
    {
        const bool waitingBefore = form_->FWaiting;
        const int ticksBefore = form_->FTicks;
        const std::size_t writesBefore = line_->commands().size();
        const std::size_t messagesBefore = messages_.size();
        form_->Timer1Timer();
        const auto& commands = line_->commands();
        const bool wrote = commands.size() > writesBefore;

        checkFields();
        // At most one command in flight: while its reply is still incomplete, nothing is sent.
        if (waitingBefore && form_->FWaiting && form_->FTicks == ticksBefore + 1 && wrote)
            fuzzFail("a command was sent while a reply was outstanding: " + commands.back());
        // A command newly in flight is the tick's last write, and the turn chose it: "S10" on a
        // control-mode turn, a request or the periodic poll on a request turn.
        if (form_->FWaiting && form_->FTicks == 0) {
            if (!wrote)
                fuzzFail("waiting for a reply to no command");
            const std::string& last = commands.back();
            if (form_->FTurn ? !requestTurnCommand(last, *form_) : last != "S10")
                fuzzFail("command " + last + " on a " + (form_->FTurn ? "request" : "control-mode") + " turn");
        }
        // A reply times out on its 101st waiting tick, not before. Nothing else ends a waiting
        // tick not connected with polling running, nothing written and nothing shown.
        if (waitingBefore && !form_->FWaiting && !form_->FDriver->FConnected && form_->Timer1->isActive() && !wrote
            && messages_.size() == messagesBefore && ticksBefore != TMainForm::replyTimeoutTicks)
            fuzzFail("a reply timed out on waiting tick " + std::to_string(ticksBefore + 1));
        // Polling stops only when the instrument is lost; a connected window keeps polling.
        if (form_->FDriver->FConnected && !form_->Timer1->isActive())
            fuzzFail("connected, but polling stopped");
    }

    void checkFields()
    {
        const TMainForm& f = *form_;
        if (f.FTicks < 0 || f.FTicks > TMainForm::replyTimeoutTicks)
            fuzzFail("FTicks " + std::to_string(f.FTicks) + " outside 0.." + std::to_string(TMainForm::replyTimeoutTicks));
        // 0 only before the first identification, which start-up has made.
        const int c = f.FChannelRequest;
        if (c != -1 && !(c >= 1 && c <= 4) && c != 9)
            fuzzFail("FChannelRequest " + std::to_string(c));
        // The accumulator holds only what was read since the command in flight was sent.
        if (!f.FWaiting && (f.FTicks != 0 || !f.FReply.empty()))
            fuzzFail("no reply outstanding, yet FTicks " + std::to_string(f.FTicks) + " and FReply \"" + f.FReply + "\"");
        const TSLDriver& d = *f.FDriver;
        if (d.FChannelCount < 0 || d.FChannelCount > 4 || d.FSelChannel < 1 || d.FSelChannel > 4 || d.FSelParam < 1
            || d.FSelParam > 6)
            fuzzFail("driver fields out of range");
    }

    void message(const std::string& text)
    {
        if (!consoleMessage(text))
            fuzzFail("unexpected message: " + text);
        messages_.push_back(text);
        // A message box keeps the timer's ticks coming; none may start a second cycle.
        if (form_ && form_->formShown() && form_->Timer1->isActive())
            nestedTick("a message box");
    }

    std::string inputBox()
    {
        if (inInputBox_)
            fuzzFail("a second serial-number box");
        inInputBox_ = true;
        // The recorder may restart the timer while the box is open: a tick then must do nothing.
        nestedTick("the serial-number box");
        inInputBox_ = false;
        return enteredSerial;
    }

    void nestedTick(const char* where)
    {
        const std::size_t writes = line_->commands().size();
        form_->Timer1Timer();
        if (line_->commands().size() != writes)
            fuzzFail(std::string("a tick ran inside ") + where);
    }

    // Every trace record ends " !EOL" CR LF, so a trace written in whole records ends so too.
    void checkTrace()
    {
        const std::string path = form_->FDriver->FTraceFile;
        const std::string text = readWholeFile(path);
        if (!text.empty() && !text.ends_with(" !EOL\r\n"))
            fuzzFail("trace does not end in a whole record");
        std::remove(path.c_str());
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::shared_ptr<StepClock> clock_ = std::make_shared<StepClock>();
    TimelineLine* line_ = nullptr; // owned by the driver
    FixedPortChooser chooser_;
    std::unique_ptr<TMainForm> form_;
    std::vector<std::string> messages_;
    std::vector<Action> actions_;
    std::size_t nextAction_ = 0;
    std::int64_t timelineEnd_ = 0;
    bool inInputBox_ = false;
};

} // namespace

// Fontconfig, which the window's fonts load, leaves a few allocations of its own set-up
// unreachable at exit; the leak check would blame them on the last input.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        Harness(data, size).run();
    } catch (const std::exception& e) {
        fuzzFail(std::string("exception escaped the window: ") + e.what());
    } catch (...) {
        fuzzFail("exception escaped the window");
    }
    return 0;
}
