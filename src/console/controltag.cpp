/*
 * Keeps the Tag as a dynamic "Tag" property; null reads 0.
 */
#include "controltag.h"

#include <QObject>
#include <QVariant>

int Tag(const QObject* control)
{
    return control ? control->property("Tag").toInt() : 0;
}

void setTag(QObject* control, int tag)
{
    control->setProperty("Tag", tag);
}
