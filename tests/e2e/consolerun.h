#pragma once

#include "mainform.h"
#include "sendreportform.h"
#include "settingsform.h"

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

// The whole console as the operator runs it, in a folder of its own: the real serial line,
// clock and timers, the real port dialog and report dialog, settings that name the port and
// switch the service view and the trace on. Only the message box is replaced, by a counter.
class ConsoleRun {
public:
    explicit ConsoleRun(const std::string& port);
    ~ConsoleRun();

    // Shows the window: its first showing opens the port and identifies the instrument.
    void start();
    // Closes the window as its Close button does (the instrument is handed back).
    void close();

    // The text of a file in the console's folder, "" when absent.
    std::string fileText(const char* name) const;

    QTemporaryDir dir;
    std::vector<std::string> messages;
    // Declared before the window, so the window, which points at them, goes first.
    std::unique_ptr<TSettingsForm> settings;
    std::unique_ptr<TSendReportForm> report;
    std::unique_ptr<TMainForm> form;
};

// What is wrong with the lines of a console text file (data file or self-test log): a line not
// ended by CR LF, a stray CR or LF inside one, or, when fieldsPerLine is not 0, a line whose
// count of ";"-ended fields differs. Empty when every line is whole; lines counts them.
std::string brokenLines(const std::string& text, int fieldsPerLine, int& lines);
