#pragma once

class QObject;

// The integer Tag a control carries for its handlers (0 when none was set).
int Tag(const QObject* control);
void setTag(QObject* control, int tag);
