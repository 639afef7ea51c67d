// The self test: the raw reply to every parameter read appended as one dated line to the
// self-test log, then the report dialog.
#include "mainform.h"

#include "errors.h"
#include "localeformat.h"
#include "scopeexit.h"
#include "sendreportform.h"
#include "textfile.h"

#include <QTimer>
#include <algorithm>

void TMainForm::ReportButtonClick()
{
    const std::string fileName = exeDir() + logFileName;
    if (!FDriver->FConnected) {
        FServices.showMessage(selfTestRefusedText);
        return;
    }

    // The replies go in as received, undecoded; each reply line ends in ";".
    std::string line = localText(shortDateText(FDriver->clock().now().date())) + ";";
    const int channels = FDriver->FChannelCount;
    try {
        for (int c = 1; c <= channels; ++c) {
            for (int p = 1; p <= 6; ++p) {
                std::string reply = FDriver->Request("S3" + std::to_string(c) + std::to_string(p));
                std::replace(reply.begin(), reply.end(), '\n', ';');
                line += reply;
            }
        }
    } catch (const SerialError& e) {
        lineFailed(e.what());
        return;
    }
    // The first read also took the reply to the polling cycle's command in flight.
    abandonPendingReply();
    std::erase(line, '\r');
    std::erase(line, '\n');
    appendTextLine(fileName, line);

    Timer1->stop();
    const ScopeExit restart([this] { Timer1->start(); });
    if (FReportForm)
        FReportForm->exec();
}
