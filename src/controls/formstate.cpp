#include "formstate.h"

#include <QLineEdit>
#include <QWidget>

#include <typeinfo>
#include <vector>

namespace {

// Plain line edits below parent, depth first in creation order; subclasses, unnamed edits and
// Qt's internal parts of other widgets are left out.
void collectLineEdits(const QObject& parent, std::vector<QLineEdit*>& out)
{
    for (QObject* child : parent.children()) {
        // Exactly QLineEdit: typeid also tells apart a subclass that has no Q_OBJECT of its own
        // and so reports QLineEdit as its class name.
        if (child->isWidgetType() && typeid(*child) == typeid(QLineEdit)) {
            const QString name = child->objectName();
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                out.push_back(static_cast<QLineEdit*>(child));
        }
        collectLineEdits(*child, out);
    }
}

std::vector<QLineEdit*> lineEdits(const QWidget& w)
{
    std::vector<QLineEdit*> edits;
    collectLineEdits(w, edits);
    return edits;
}

std::string textKey(const QLineEdit& edit)
{
    return edit.objectName().toStdString() + "_Text";
}

int stateCode(const QWidget& w)
{
    if (w.isMinimized())
        return 1;
    if (w.isMaximized() || w.isFullScreen())
        return 2;
    return 0;
}

// The frame position the window has in its normal state. Qt keeps a maximized window's normal
// geometry, so the window need not be switched to normal and back to read it.
QPoint normalPosition(const QWidget& w)
{
    if (!w.isMaximized() && !w.isFullScreen())
        return w.pos();
    const QRect normal = w.normalGeometry();
    if (!normal.isValid())
        return w.pos();
    const QPoint frameOffset = w.geometry().topLeft() - w.pos();
    return normal.topLeft() - frameOffset;
}

} // namespace

void SaveFormState(QWidget& w, const std::string& iniPath)
{
    IniFile ini(iniPath);
    const std::string section = w.objectName().toStdString();
    ini.writeInteger(section, "WindowState", stateCode(w));
    const QPoint pos = normalPosition(w);
    ini.writeInteger(section, "Top", pos.y());
    ini.writeInteger(section, "Left", pos.x());
    for (const QLineEdit* edit : lineEdits(w))
        ini.writeString(section, textKey(*edit), edit->text().toStdString());
}

void RestoreFormState(QWidget& w, const std::string& iniPath)
{
    const IniFile ini(iniPath);
    const std::string section = w.objectName().toStdString();
    QPoint pos = w.pos();
    if (ini.valueExists(section, "Top"))
        pos.setY(ini.readInteger(section, "Top", pos.y()));
    if (ini.valueExists(section, "Left"))
        pos.setX(ini.readInteger(section, "Left", pos.x()));
    if (pos != w.pos())
        w.move(pos);
    for (QLineEdit* edit : lineEdits(w)) {
        const std::string key = textKey(*edit);
        if (ini.valueExists(section, key))
            edit->setText(QString::fromStdString(ini.readString(section, key, {})));
    }
}
