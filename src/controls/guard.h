#pragma once

#include <functional>
#include <string>

// Shows a text to the operator and returns when it has been acknowledged.
using MessageFn = std::function<void(const std::string&)>;

// A simple modal message box with one OK button, titled with the application's name.
void showMessageBox(const std::string& text);

// Runs handler. Any exception ends it; its message goes to showMessage and the program goes
// on. Nothing ever leaves this function, so Qt never sees an exception cross its event loop.
void runGuarded(const std::function<void()>& handler, const MessageFn& showMessage);
