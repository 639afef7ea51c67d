#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Answers the modal dialogs a test opens, in order: each step runs once, on the first modal
// widget of its kind that shows, from its own queued call so the dialog's loop keeps running.
// A watchdog rejects whatever is still modal after a few seconds, so no test can hang on an
// unexpected dialog (an overwrite question, a message box); it then counts as a failure.
class ModalScript {
public:
    ModalScript();
    ~ModalScript();

    template <typename W>
    ModalScript& on(std::function<void(W&)> step)
    {
        steps_.push_back({[](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                          [step](QWidget* w) { step(*qobject_cast<W*>(w)); }});
        return *this;
    }

    // Steps not run yet; 0 when the dialogs came as the test expected.
    int pending() const { return static_cast<int>(steps_.size()); }
    // True when the watchdog had to close a dialog nobody answered.
    bool timedOut() const { return timedOut_; }

private:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> run;
    };
    void poll();
    void rescue();

    std::deque<Step> steps_;
    QTimer poll_;
    QTimer watchdog_;
    bool timedOut_ = false;
};
