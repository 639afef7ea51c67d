// The window's first showing, its views, and closing it.
#include "consolefixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test, public ConsoleFixture {};

TEST(StartupViews, ServiceViewSwitchSizesTheWindow)
{
    struct Case {
        const char* value;
        QSize size;
        bool service;
    };
    // An absent value, "0" and "yes" all give the normal 473×240 view, while "1" and "0x1" give
    // the 780×493 service view.
    const Case cases[] = {{nullptr, {473, 240}, false}, {"0", {473, 240}, false}, {"1", {780, 493}, true},
                          {"0x1", {780, 493}, true},    {"yes", {473, 240}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        ConsoleFixture t;
        if (c.value)
            t.setting("SERVICEVIEW", c.value);
        t.start();
        EXPECT_EQ(t.form->size(), c.size);
        // Minimum and maximum equal the size, so the window can't be resized in either view.
        EXPECT_EQ(t.form->minimumSize(), c.size);
        EXPECT_EQ(t.form->maximumSize(), c.size);
        EXPECT_EQ(t.form->ServicePanel->isVisibleTo(t.form.get()), c.service);
        EXPECT_EQ(t.form->FServiceView, c.service);
        // The recorder group lies beyond the normal view's right edge.
        EXPECT_EQ(t.form->Panel1->geometry().left() < t.form->width(), c.service);
    }
}

TEST_F(StartupTest, FirstShowingConnectsOnTheChosenPortThenReadsTheSwitches)
{
    // ERRLOG is set, yet no trace appears below, because it is read only after the connection.
    setting("ERRLOG", "1");
    chooser.port = "ttyUSB3";
    scriptConnection();
    form->show(); // the first showing runs FormShow
    EXPECT_TRUE(form->formShown());
    EXPECT_EQ(line->openedName(), "ttyUSB3");
    EXPECT_TRUE(form->FDriver->FConnected);
    EXPECT_EQ(form->windowTitle(), "Glimmercraft light source-Q   #123456  v.3");
    // ERRLOG is read after the connection, so the identification is not traced.
    EXPECT_TRUE(form->FDriver->FErrLog);
    EXPECT_EQ(traceText(), "");
    EXPECT_FALSE(form->RemotePanel->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Timer1->isActive());
    form->hide();
    // Showing the window again does not reopen the port.
    form->show();
    EXPECT_EQ(line->openCount(), 1);
}

TEST_F(StartupTest, ArrowsArePlacedBesideTheChannelLabels)
{
    start();
    for (int i = 1; i <= 4; ++i) {
        // Arrows 1–4 point left and sit 3 px to the left of their channel labels. Arrows 5–8 point
        // right and sit 3 px to the right. Each arrow is centred vertically on its label.
        const QLabel* label = form->FSLDLabels[i];
        EXPECT_EQ(form->FArrows[i]->ArrowDir(), atLeft);
        EXPECT_EQ(form->FArrows[i]->geometry().right() + 1 + 3, label->x());
        EXPECT_EQ(form->FArrows[i + 4]->ArrowDir(), atRight);
        EXPECT_EQ(form->FArrows[i + 4]->x(), label->geometry().right() + 1 + 3);
        EXPECT_EQ(form->FArrows[i]->y(), label->y() + (label->height() - form->FArrows[i]->height()) / 2);
    }
    // Arrow 0 points right and sits 3 px past Label5.
    EXPECT_EQ(form->FArrows[0]->x(), form->Label5->geometry().right() + 1 + 3);
    EXPECT_EQ(form->FArrows[0]->ArrowDir(), atRight);
}

TEST_F(StartupTest, RestoresPositionAndEditTextFromTheSettingsFile)
{
    QFile f(dir.filePath("glimmercraft.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Top sets y and Left sets x, so the window lands at (60, 40).
    f.write("[MainForm]\r\nTop=40\r\nLeft=60\r\nEdit1_Text=5\r\n");
    f.close();
    start();
    EXPECT_EQ(form->pos(), QPoint(60, 40));
    EXPECT_EQ(form->Edit1->text(), "5");
}

TEST_F(StartupTest, PortThatCannotBeOpenedLeavesTheFirstTickToFindNoDevice)
{
    line->failOpen("No such file or directory");
    form->FormShow();
    ASSERT_EQ(messages.size(), 1u);
    // The title stays at its default and polling still starts; the first tick then finds no device
    // and stops it.
    EXPECT_EQ(messages[0], "Can't open ttyFAKE0  \rNo such file or directory");
    EXPECT_EQ(form->windowTitle(), "MainForm");
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(form->windowTitle(), "No valid device");
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(StartupTest, ClosingHandsTheInstrumentBackAndSavesTheWindowState)
{
    start();
    form->Edit1->setText("7");
    form->CloseButton->click();
    // S11 is the last command sent before the port is closed.
    EXPECT_EQ(line->commands().back(), "S11");
    EXPECT_FALSE(line->isOpen());
    EXPECT_FALSE(form->Timer1->isActive());
    const std::string ini = iniText();
    EXPECT_NE(ini.find("[MainForm]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Edit1_Text=7"), std::string::npos) << ini;
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartupTest, SettingsButtonRestartsPollingWhateverTheOutcome)
{
    start();
    // Stopped first, so the active timer afterwards shows the button restarted polling even though
    // reconnecting failed.
    form->Timer1->stop();
    line->failClose("device busy"); // Open's first step fails
    form->SettingsButton->click();
    EXPECT_EQ(chooser.reconnects, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "device busy");
    EXPECT_TRUE(form->Timer1->isActive());
}

} // namespace
