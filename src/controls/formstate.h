#pragma once

#include "inifile.h"

#include <string>

class QWidget;

// Saving and restoring a window's position and the texts of its plain edit boxes in the
// settings file, under a section named after the window's object name.
//
// Keys: "WindowState" (0 normal, 1 minimized, 2 maximized or full screen; stored only, never
// read back), "Top" and "Left" (the window's frame position in its normal state), and for each
// descendant whose class is exactly QLineEdit (no subclass counts, with or without Q_OBJECT)
// its object name + "_Text". Line edits are visited depth first, each parent's children in creation order; line
// edits without a name, and the ones Qt builds into other widgets (names beginning "qt_", as
// in a spin box), have no key.
//
// Restoring sets each text with QLineEdit::setText, which emits textChanged when, and only
// when, the text differs from the current one; typing emits it too. A window whose edit box
// must react to a restored text binds its change handler to textChanged (textEdited is not
// emitted by setText).

// Writes "WindowState", "Top", "Left" and the edit texts, in this order, each saved at once.
// A refused write throws FileError ("Unable to write to " + the file's full name); the keys
// written before it stay.
void SaveFormState(QWidget& w, const std::string& iniPath = SettingsFileName());

// Moves the window to the stored "Top" and "Left" (each on its own: a missing key or a value
// that is not an integer keeps that coordinate) and sets the edit texts that have a key.
void RestoreFormState(QWidget& w, const std::string& iniPath = SettingsFileName());
