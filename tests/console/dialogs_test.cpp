// The production message and text-entry boxes, answered by the test while they are modal.
#include "guard.h"
#include "inputbox.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs answer on the modal dialog as soon as it is showing.
void whenModal(std::function<void(QDialog&)> answer)
{
    // The timer polls every 5 ms because the dialog exists only once the call under test has
    // entered its own modal loop, and the answer has to run from inside that loop.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The timer stops and deletes itself before answering, so it does not fire again while
            // the dialog is closing.
            poll->stop();
            poll->deleteLater();
            answer(*dialog);
        }
    });
    poll->start();
}

TEST(InputBox, ReturnsTheEnteredTextOrThePrefilledTextWhenCancelled)
{
    std::string shownPrompt;
    whenModal([&](QDialog& d) {
        for (auto* label : d.findChildren<QLabel*>())
            shownPrompt += label->text().toStdString();
        // Text with a byte above 127 checks that the entered text comes back byte for byte.
        d.findChild<QLineEdit*>()->setText(QString::fromLatin1("AB\xe9"));
        d.accept();
    });
    EXPECT_EQ(showInputBox("Zelk mini", "Enter Serial number", "123456"), "AB\xe9");
    EXPECT_EQ(shownPrompt, "Enter Serial number");

    whenModal([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>()->text(), "123456");
        d.findChild<QLineEdit*>()->setText("999");
        // The field is edited and then the dialog is rejected, which shows that a cancelled box
        // returns the prefilled value rather than the edited one.
        d.reject();
    });
    EXPECT_EQ(showInputBox("Zelk mini", "Enter Serial number", "123456"), "123456");
}

TEST(MessageBox, ShowsTheTextAndReturnsWhenAcknowledged)
{
    std::string shown;
    whenModal([&](QDialog& d) {
        for (auto* label : d.findChildren<QLabel*>())
            shown += label->text().toStdString();
        d.accept();
    });
    showMessageBox("No valid device in COM3");
    // Other label text may surround the message, so only containment is checked.
    EXPECT_NE(shown.find("No valid device in COM3"), std::string::npos);
}

} // namespace
