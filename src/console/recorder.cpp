// The parameter recorder: every parameter of every channel appended as one line to the data
// file at the interval the operator chose.
#include "mainform.h"

#include "errors.h"
#include "localeformat.h"
#include "scopeexit.h"
#include "textfile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <climits>

namespace {

// The entry as a whole number, or -1 for anything that is not one (an empty box included).
int intervalEntry(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : -1;
}

} // namespace

void TMainForm::Edit1Change()
{
    const int seconds = intervalEntry(Edit1->text());
    if (seconds < 0) {
        // Setting the text runs this handler again, with the interval in force.
        Edit1->setText(QString::number(Timer3->interval() / 1000));
        return;
    }
    if (seconds > INT_MAX / 1000)
        throw OverflowError("Arithmetic overflow: an interval of " + std::to_string(seconds)
                            + " s does not fit in the timer");
    Timer3->setInterval(seconds * 1000);
    // Qt's timer fires continuously at interval 0; for the recorder 0 means it never ticks.
    if (seconds == 0)
        Timer3->stop();
}

void TMainForm::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    try {
        Edit1Change();
    } catch (...) {
        // An interval the timer cannot take keeps the recorder off, and the box says so.
        const QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(false);
        setRecorderRunning(false);
        throw;
    }
    setRecorderRunning(on);
}

void TMainForm::setRecorderRunning(bool on)
{
    // The first tick comes one full interval after switching on; interval 0 never ticks.
    if (on && Timer3->interval() > 0)
        Timer3->start();
    else
        Timer3->stop();
    Edit1->setEnabled(!on);
}

void TMainForm::Timer3Timer()
{
    // The error report of a failed tick is a modal box that keeps delivering timer events;
    // a second tick must not start inside it.
    if (FRecorderTickRunning)
        return;
    FRecorderTickRunning = true;
    const ScopeExit done([this] { FRecorderTickRunning = false; });
    guarded([this] {
        try {
            recorderTick();
        } catch (const SerialError& e) {
            lineFailed(e.what());
        }
    });
}

void TMainForm::recorderTick()
{
    // The recorder has the line to itself for the whole tick. A tick that fails leaves
    // polling stopped; the next tick that completes starts it again.
    Timer1->stop();
    // Empties the input buffer of whatever waits there, typically the reply to the command
    // the polling cycle has in flight, so it is not taken for the first parameter's reply.
    FDriver->GetLine();
    abandonPendingReply();
    const std::string fileName = exeDir() + dataFileName;
    if (FDriver->FConnected) {
        std::string line = timestampText(FDriver->clock().now()) + ";";
        // The link may be lost on the way; the line is completed with the values last stored.
        const int channels = FDriver->FChannelCount;
        for (int c = 1; c <= channels; ++c) {
            for (int p = 1; p <= 6; ++p) {
                FDriver->HandleReply(FDriver->Request("S3" + std::to_string(c) + std::to_string(p)));
                line += FDriver->FormatValue(c, p) + ";";
            }
        }
        appendTextLine(fileName, localText(line));
    }
    Timer1->start();
}
