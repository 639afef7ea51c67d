#pragma once

#include <QApplication>

// The application object; its event dispatch reports any exception that a handler let
// through in a message box and goes on, so none ever crosses Qt's event loop.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
