// Start-up: the application, the main window, the port dialog, the report dialog, then the
// event loop until the main window closes. The window's first showing connects to the instrument.
#include "guardedapplication.h"
#include "mainform.h"
#include "sendreportform.h"
#include "settingsform.h"

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    TMainForm mainForm;
    TSettingsForm settingsForm;
    TSendReportForm reportForm;
    mainForm.setPortChooser(&settingsForm);
    mainForm.setReportForm(&reportForm);
    mainForm.show();
    return app.exec();
}
