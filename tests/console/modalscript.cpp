/*
 * Two timers drive the script: a repeating 5 ms poll matches the active modal widget against the
 * front step, and a single-shot watchdog marks the script timed out, drops every step and rejects
 * or closes at most ten stacked modal widgets. A matched step runs from a zero-delay single shot,
 * skipped if its dialog was destroyed meanwhile.
 */
#include "modalscript.h"

#include <QDialog>
#include <QPointer>

namespace {
// A hang guard only: every dialog in these tests is answered within milliseconds.
const int watchdogMs = 10000;
const int pollMs = 5;
} // namespace

ModalScript::ModalScript()
{
    QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
    poll_.start(pollMs);
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { rescue(); });
    watchdog_.start(watchdogMs);
}

ModalScript::~ModalScript() = default;

void ModalScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (steps_.empty() || !modal || !modal->isVisible() || !steps_.front().matches(modal))
        return;
    // The step leaves the queue before its queued call runs, so the next poll cannot match it
    // again.
    auto run = std::move(steps_.front().run);
    steps_.pop_front();
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, [run, target] {
        if (target)
            run(target.data());
    });
}

void ModalScript::rescue()
{
    timedOut_ = true;
    steps_.clear();
    for (int i = 0; i < 10; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}
