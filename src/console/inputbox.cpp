/*
 * Wraps QInputDialog over the active window, converting texts to and from Latin-1.
 */
#include "inputbox.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

std::string showInputBox(const std::string& title, const std::string& prompt, const std::string& value)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromLatin1(title),
                                               QString::fromLatin1(prompt), QLineEdit::Normal,
                                               QString::fromLatin1(value), &accepted);
    // Cancelling hands back the original value untouched.
    return accepted ? text.toLatin1().toStdString() : value;
}
