// Start-up: the application, the main window, the port dialog, then the event loop until the
// main window closes. The window's first showing connects to the instrument.
#include "guardedapplication.h"
#include "inifile.h"
#include "mainform.h"
#include "storedportchooser.h"

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    TMainForm mainForm;
    StoredPortChooser portChooser(SettingsFileName());
    mainForm.setPortChooser(&portChooser);
    mainForm.show();
    return app.exec();
}
