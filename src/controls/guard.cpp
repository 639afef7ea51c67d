/*
 * Runs a handler with every exception caught. Its message goes to the operator through the
 * caller's function or, when none is given, a modal box over the active window.
 */
#include "guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QtGlobal>
#include <exception>

void showMessageBox(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void runGuarded(const std::function<void()>& handler, const MessageFn& showMessage)
{
    std::string message;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    // The report is guarded as well, so a throwing report lands in qWarning and runGuarded still
    // returns normally.
    try {
        if (showMessage)
            showMessage(message);
        else
            showMessageBox(message);
    } catch (...) {
        // The report itself failed: nothing is left to tell the operator with.
        qWarning("error report failed: %s", message.c_str());
    }
}
