#pragma once

#include <functional>
#include <string>

// Asks the operator for a line of text; returns value unchanged when the box is cancelled.
using InputFn = std::function<std::string(const std::string& title, const std::string& prompt,
                                          const std::string& value)>;

// The modal text-entry box. Texts are the instrument's 8-bit text (Latin-1).
std::string showInputBox(const std::string& title, const std::string& prompt, const std::string& value);
