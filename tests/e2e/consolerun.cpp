/*
 * Builds the whole console in a temporary folder for end-to-end tests. It writes an ini that names
 * the port and switches on the service view and the trace, creates the settings and report dialogs
 * and the main window over that ini, and sends every message into messages. start and close only
 * show and close the window, and the destructor stops both timers. fileText reads what the console
 * writes in its folder, and brokenLines checks those files' CR LF line structure.
 */
#include "consolerun.h"

#include <QFile>
#include <QStringList>
#include <QTimer>
#include <algorithm>

ConsoleRun::ConsoleRun(const std::string& port)
{
    const std::string iniPath = dir.filePath(QStringLiteral("glimmercraft.ini")).toStdString();
    QFile ini(QString::fromStdString(iniPath));
    // The ini uses CR LF line ends; a failed open goes unreported.
    if (ini.open(QIODevice::WriteOnly))
        ini.write(("[COMPORT]\r\nNAME=" + port + "\r\n[SETTINGS]\r\nSERVICEVIEW=1\r\nERRLOG=1\r\n").c_str());
    ini.close();

    const auto count = [this](const std::string& text) { messages.push_back(text); };
    settings = std::make_unique<TSettingsForm>(nullptr, iniPath);
    settings->setMessageFn(count);
    // The simulator's link is not a device the system lists; the dialog offers it anyway.
    settings->setPortLister([port](QStringList& ports) { ports = {QString::fromStdString(port)}; });
    report = std::make_unique<TSendReportForm>(nullptr, dir.path().toStdString());
    report->setMessageFn(count);

    TMainForm::Services services;
    services.showMessage = count;
    services.iniPath = iniPath;
    services.exeDir = dir.path().toStdString();
    form = std::make_unique<TMainForm>(std::move(services));
    // The trace is redirected into the temporary folder so fileText can read it.
    form->FDriver->FTraceFile = dir.filePath(QStringLiteral("glimmercraft.err")).toStdString();
    form->setPortChooser(settings.get());
    form->setReportForm(report.get());
}

ConsoleRun::~ConsoleRun()
{
    // Both timers are stopped before the window and dialogs are destroyed.
    form->Timer1->stop();
    form->Timer3->stop();
}

void ConsoleRun::start()
{
    form->show();
}

void ConsoleRun::close()
{
    form->close();
}

std::string ConsoleRun::fileText(const char* name) const
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    // A missing, unreadable or empty file all yield "".
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string brokenLines(const std::string& text, int fieldsPerLine, int& lines)
{
    lines = 0;
    std::size_t start = 0;
    // The first fault found ends the walk, with lines holding how many whole lines came before it.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string where = "line " + std::to_string(lines + 1) + " '" + line + "': ";
        if (end == std::string::npos)
            return where + "no CR LF at its end";
        // Catches, for example, "a\nb\r\n", whose line holds a bare LF.
        if (line.find_first_of("\r\n") != std::string::npos)
            return where + "a CR or LF inside";
        if (fieldsPerLine > 0) {
            const auto fields = std::count(line.begin(), line.end(), ';');
            // Every field ends with ';'. For fieldsPerLine 2, "a;b;" passes, "a;b" counts 1, and
            // "a;b;c" counts 2 but ends wrong.
            if (fields != fieldsPerLine || line.back() != ';')
                return where + std::to_string(fields) + " fields, not " + std::to_string(fieldsPerLine);
        }
        ++lines;
        start = end + 2;
    }
    return {};
}
