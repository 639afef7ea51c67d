/*
 * Runs every Qt event dispatch through runGuarded, with showMessageBox as the reporter.
 */
#include "guardedapplication.h"

#include "guard.h"

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); }, showMessageBox);
    return handled;
}
