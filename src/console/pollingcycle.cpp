// The polling cycle: one command in flight at a time, replies gathered tick by tick, operator
// requests turned into commands, time-out and reconnect.
#include "mainform.h"

#include "controltag.h"
#include "errors.h"
#include "scopeexit.h"

#include <QTimer>

std::string withoutControlCharacters(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            clean += c;
    }
    return clean;
}

void TMainForm::RemoteBitBtnClick()
{
    FModeRequest = true;
}

void TMainForm::SLDsBitBtnClick(QObject* sender)
{
    const int tag = Tag(sender);
    if (tag != 0)
        FChannelRequest = tag;
    else
        FHPRequest = true;
}

void TMainForm::BitBtn1Click()
{
    FSerialRequest = true;
}

void TMainForm::Timer1Timer()
{
    // Modal boxes opened inside a tick (identification messages, the serial-number box, an
    // error report) keep delivering timer events; those ticks must not start a second cycle.
    if (!FShown || FTickRunning)
        return;
    FTickRunning = true;
    const ScopeExit done([this] { FTickRunning = false; });
    guarded([this] { pollTick(); });
}

void TMainForm::pollTick()
{
    try {
        if (!FDriver->FConnected) {
            FDriver->Identify(std::string());
            if (!FDriver->FConnected)
                return;
        }

        if (FWaiting) {
            ++FTicks;
            FReply += FDriver->GetLine();
            if (FReply.find('\n') == std::string::npos) {
                if (FTicks <= replyTimeoutTicks)
                    return;
                FDriver->WriteErrLog("timeout " + FReply);
                // A partial reply left here would be glued to the front of the next one.
                FReply.clear();
                FWaiting = false;
                FTicks = 0;
                FDriver->FConnected = false;
                RefreshStatus();
                return;
            }
            // The reply is consumed before it is decoded, so a reply that fails to decode is
            // reported once instead of again on every following tick.
            const std::string reply = std::move(FReply);
            FReply.clear();
            FWaiting = false;
            FTicks = 0;
            FDriver->HandleReply(reply);
            RefreshStatus();
        }

        if (FSerialRequest)
            serveSerialRequest();

        FTurn = !FTurn;
        if (!FTurn) {
            FDriver->SendLine("S10");
            FWaiting = true;
            return;
        }

        if (FModeRequest) {
            FDriver->SendLine(FDriver->FRemote ? "S11" : "S12");
            FWaiting = true;
            FModeRequest = false;
        } else if (!FDriver->FRemote) {
            // Local control: channel and high-power requests wait for remote control.
        } else if (FChannelRequest > 0) {
            FDriver->SendLine("S2" + std::to_string(FChannelRequest));
            FWaiting = true;
            FChannelRequest = -1;
        } else if (FHPRequest) {
            FDriver->SendLine("S41");
            FWaiting = true;
            FHPRequest = false;
        } else {
            if (FServiceView)
                FDriver->SendLine("S3" + std::to_string(RadioGroup1->ItemIndex() + 1) + std::to_string(FParam));
            else
                FDriver->SendLine("S20");
            FWaiting = true;
            FReply.clear();
        }
    } catch (const SerialError& e) {
        lineFailed(e.what());
    }
}

void TMainForm::serveSerialRequest()
{
    Timer1->stop();
    // The request is served once and polling resumes even when the exchange fails.
    const ScopeExit resume([this] {
        FSerialRequest = false;
        Timer1->start();
    });
    const std::string entered =
        FServices.inputBox(windowTitle().toLatin1().toStdString(), "Enter Serial number", FDriver->FSerialNumber);
    FDriver->HandleReply(FDriver->Request("#S" + withoutControlCharacters(entered)));
}

// A serial-line failure (an unplugged adapter, a hung-up line) fails again on every later read,
// whether the polling cycle, the recorder or the self test meets it: it leaves the window not
// connected with polling stopped, as after a failed identification, and is shown once until an
// instrument has been identified again. The Settings button reconnects.
void TMainForm::lineFailed(const std::string& message)
{
    abandonPendingReply();
    FDriver->FConnected = false;
    DriverChanged(*FDriver);
    if (FLineFailureShown)
        return;
    FLineFailureShown = true;
    FServices.showMessage(message);
}

// The reply to the cycle's command in flight has been taken by an exchange that had the line to
// itself (the recorder's emptying read, the self test's first read). Waiting on for it would run
// into the time-out and a re-identification, which takes the instrument back into remote
// control; the cycle sends afresh instead.
void TMainForm::abandonPendingReply()
{
    FWaiting = false;
    FTicks = 0;
    FReply.clear();
}
