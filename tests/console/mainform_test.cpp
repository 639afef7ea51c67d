// The main window's controls, title, channel layout and status display, driven by setting the
// driver's state directly and running the window's handlers.
#include "controltag.h"
#include "localeguard.h"
#include "mainform.h"

#include <QFrame>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A main window given only a recording message function and a settings path in a temporary folder;
// no port chooser or scripted line is set.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
    {
        TMainForm::Services services;
        services.showMessage = [this](const std::string& text) { messages.push_back(text); };
        services.iniPath = dir.filePath("glimmercraft.ini").toStdString();
        form = std::make_unique<TMainForm>(std::move(services));
    }

    // Reports an identification outcome to the window as the driver would.
    void identified(const std::string& model, int channels, bool remote = true)
    {
        // Sets the fields that an identification fills and calls DriverChanged itself, so no reply
        // has to pass through a line.
        TSLDriver& d = *form->FDriver;
        d.FConnected = true;
        d.FRemote = remote;
        d.FModel = model;
        d.FChannelCount = channels;
        d.FSerialNumber = "123456";
        d.FVersion = 3;
        form->DriverChanged(d);
    }

    // Visibility is checked relative to the form, because the form itself is never shown in these
    // tests.
    bool shown(const QWidget* w) const { return w->isVisibleTo(form.get()); }

    // Pixel (15, 7) lies inside the lamp, which covers columns 8..23 and rows 3..11, so it reads
    // the lamp's fill colour.
    QRgb lampPixel(const GlyphButton* b) const { return b->glyph().pixel(15, 7); }

    QTemporaryDir dir;
    std::vector<std::string> messages;
    std::unique_ptr<TMainForm> form;
};

const QRgb lime = qRgb(0, 255, 0);
const QRgb red = qRgb(255, 0, 0);
const QRgb yellow = qRgb(255, 255, 0);
// The unlit colour is the button face that TMainForm reports, read at run time rather than written
// as a constant.
QRgb face()
{
    return TMainForm::buttonFace().rgb();
}

TEST_F(MainFormTest, ControlsHaveTheirDesignPlaceParentAndText)
{
    struct Expected {
        const char* name;
        const char* parent;
        QRect geometry;
    };
    const Expected table[] = {
        {"StateLabel", "MainForm", {50, 5, -1, -1}},
        {"Label1", "Panel3", {10, 110, 399, 113}},
        {"Label2", "Panel3", {436, 110, -1, -1}},
        {"BitBtn1", "Panel2", {34, 5, 86, 25}},
        {"RadioGroup1", "Panel2", {24, 48, -1, -1}},
        {"Panel6", "UserPanel", {3, 21, 128, 102}},
        {"RemoteShape", "Panel6", {55, 34, 16, 9}},
        {"RemoteBitBtn", "Panel6", {39, 51, 49, 25}},
        {"Panel4", "UserPanel", {2, 126, -1, -1}},
        {"SettingsButton", "Panel4", {10, 3, 96, 25}},
        {"ReportButton", "Panel4", {10, 35, 96, 25}},
        {"CloseButton", "Panel4", {10, 67, 96, 25}},
        {"RemotePanel", "UserPanel", {135, 22, 226, 203}},
        {"Label14", "RemotePanel", {82, 6, -1, -1}},
        {"LimitPanel", "RemotePanel", {8, 31, 49, -1}},
        {"Label10", "LimitPanel", {5, 6, -1, -1}},
        {"Shape3", "LimitPanel", {15, 39, 16, 9}},
        {"Shape6", "LimitPanel", {15, 132, 16, 9}},
        {"Label5", "RemotePanel", {90, 37, -1, -1}},
        {"Label9", "RemotePanel", {90, 161, -1, -1}},
        {"SLDsBitBtn", "RemotePanel", {160, 31, 49, 25}},
        {"SLD1BitBtn", "RemotePanel", {160, 62, 49, 25}},
        {"SLD4BitBtn", "RemotePanel", {160, 156, 49, 25}},
        {"Panel1", "UserPanel", {613, 22, 161, 203}},
    };
    for (const auto& e : table) {
        SCOPED_TRACE(e.name);
        // findChild searches all descendants, so the parent check that follows is what ties each
        // control to its panel.
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(e.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), e.parent);
        EXPECT_EQ(w->pos(), e.geometry.topLeft());
        // A width or height of -1 leaves that dimension unchecked; only the position is then
        // compared.
        if (e.geometry.width() > 0) {
            EXPECT_EQ(w->width(), e.geometry.width());
        }
        if (e.geometry.height() > 0) {
            EXPECT_EQ(w->height(), e.geometry.height());
        }
    }

    const std::pair<QLabel*, const char*> captions[] = {
        {form->Label3, "REMOTE"}, {form->Label15, "Local"}, {form->Label14, "CONTROL"},
        {form->Label10, "Service"}, {form->Label5, "SLDs"}, {form->Label6, "SLD 1"},
        {form->Label9, "SLD 4"}, {form->Label4, "RECORDER"}, {form->Label16, "Interval, s"}};
    for (const auto& [label, text] : captions)
        EXPECT_EQ(label->text().toStdString(), text);
    // The ampersand marks the mnemonic letter of the button.
    EXPECT_EQ(form->CloseButton->text(), "&Close");
    EXPECT_EQ(form->ReportButton->text(), "Self Test");

    // Tags 1..4 address one channel and 9 addresses all channels; with one channel the SLDs
    // button's tag becomes 0.
    const std::pair<QWidget*, int> tags[] = {{form->SLDsBitBtn, 9}, {form->SLD1BitBtn, 1}, {form->SLD2BitBtn, 2},
                                             {form->SLD3BitBtn, 3}, {form->SLD4BitBtn, 4}};
    for (const auto& [button, tag] : tags)
        EXPECT_EQ(Tag(button), tag) << button->objectName().toStdString();

    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(form->StateLabel->font().pixelSize(), 40);
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->Label1->font().pixelSize(), 107);
}

TEST_F(MainFormTest, StartsAsDesignedWithTimerRunningAndParameterTabsFromTheModel)
{
    EXPECT_EQ(form->objectName(), "MainForm");
    EXPECT_EQ(form->windowTitle(), "MainForm");
    // Equal minimum and maximum sizes mean the window cannot be resized, and it has no maximize
    // button; the service panel starts hidden.
    EXPECT_EQ(form->pos(), QPoint(780, 0));
    EXPECT_EQ(form->size(), QSize(473, 240));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(shown(form->ServicePanel));

    // Polling runs from construction, before any instrument is connected, with a precise 20 ms
    // timer; Timer3 stays idle.
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 20);
    EXPECT_EQ(form->Timer1->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(form->Timer3->isActive());

    const char* names[] = {"PD", "I_SLD_REAL", "LIMIT", "T_SET", "I_PD_SET", "T_REAL"};
    ASSERT_EQ(form->ParametersTabSet->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->ParametersTabSet->tabText(i).toStdString(), names[i]);
    // FParam is one-based: tab index 0 maps to parameter 1, shown in uA, and the channel and
    // parameter selections also start at 1.
    EXPECT_EQ(form->FParam, 1);
    EXPECT_EQ(form->Label2->text(), "uA");
    EXPECT_EQ(form->FDriver->FSelChannel, 1);
    EXPECT_EQ(form->FDriver->FSelParam, 1);
    // FChannelRequest starts at 0, while each identification leaves it at -1.
    EXPECT_EQ(form->FChannelRequest, 0);
}

TEST_F(MainFormTest, TitleAndChannelRowsFollowTheIdentifiedInstrument)
{
    struct Case {
        std::string model;
        int channels;
        std::string title;
        int rows;
        int limitHeight;
    };
    const std::string gl = "Glimmercraft light source";
    // The title is the model, then a channel-count suffix (1 S, 2 D, 3 T, 4 Q) that only the first
    // model gets, three spaces, "#" with the serial number, two spaces and "v." with the version.
    // LimitPanel grows by 30 per row from 35, so 2 rows give 35 + 2 * 30 = 95.
    const Case cases[] = {
        {gl, 1, gl + "-S   #123456  v.3", 1, 65},
        {gl, 2, gl + "-D   #123456  v.3", 2, 95},
        {gl, 3, gl + "-T   #123456  v.3", 3, 125},
        {gl, 4, gl + "-Q   #123456  v.3", 4, 155},
        {"Zelk mini", 4, "Zelk mini   #123456  v.3", 4, 155},
        {"Zelk mini", 2, "Zelk mini   #123456  v.3", 2, 95},
        // Counts the instrument should never report: no suffix, at most four rows.
        {gl, 0, gl + "   #123456  v.3", 0, 35},
        {gl, 7, gl + "   #123456  v.3", 4, 155},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        identified(c.model, c.channels);
        EXPECT_EQ(form->windowTitle().toStdString(), c.title);
        EXPECT_EQ(form->LimitPanel->height(), c.limitHeight);
        // With one channel the all-channels button becomes a high-power mode button: its tag is 0,
        // it is relabelled, and every arrow is hidden, arrow 0 included.
        const bool single = c.channels == 1;
        EXPECT_EQ(Tag(form->SLDsBitBtn), single ? 0 : 9);
        EXPECT_EQ(form->Label5->text(), single ? "HP Mode" : "SLDs");
        EXPECT_EQ(form->Label6->text(), single ? "SLD On/Off" : "SLD 1");
        EXPECT_EQ(shown(form->FArrows[0]), !single);
        // Rows are indexed 1..4; arrows i and i + 4 belong to row i, and rows beyond the reported
        // count stay hidden.
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(i);
            const bool row = i <= c.rows;
            EXPECT_EQ(shown(form->FSLDButtons[i]), row);
            EXPECT_EQ(shown(form->FLimitShapes[i]), row);
            EXPECT_EQ(shown(form->FSLDLabels[i]), row);
            EXPECT_EQ(shown(form->FArrows[i]), row && !single);
            EXPECT_EQ(shown(form->FArrows[i + 4]), row && !single);
        }
        EXPECT_TRUE(shown(form->Panel6));
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->FChannelRequest, -1);
    }
}

TEST_F(MainFormTest, ReconnectingFromOneChannelToFourRestoresTheChannelGroup)
{
    identified("Glimmercraft light source", 1);
    // On one channel the SLDs button sets FHPRequest instead of a channel request.
    form->SLDsBitBtnClick(form->SLDsBitBtn);
    EXPECT_TRUE(form->FHPRequest);

    // A four-channel identification has to restore tag 9 and the labels, so the same click then
    // requests all channels (FChannelRequest 9).
    identified("Glimmercraft light source", 4);
    EXPECT_EQ(Tag(form->SLDsBitBtn), 9);
    EXPECT_EQ(form->Label5->text(), "SLDs");
    EXPECT_EQ(form->Label6->text(), "SLD 1");
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(shown(form->FSLDButtons[i]) && shown(form->FSLDLabels[i]) && shown(form->FLimitShapes[i])
                    && shown(form->FArrows[i]) && shown(form->FArrows[i + 4]))
            << "row " << i;
    form->SLDsBitBtnClick(form->SLDsBitBtn);
    EXPECT_EQ(form->FChannelRequest, 9);
}

TEST_F(MainFormTest, NotConnectedHidesTheGroupsAndStopsPollingForEveryModel)
{
    // Whatever model string comes with a failed identification, the title falls back to "No valid
    // device" and polling stops.
    for (const std::string model : {"Corvo SLD Controller", "Glimmercraft", "UNKNOWN"}) {
        SCOPED_TRACE(model);
        // Each round starts connected with four channels, the timer running and every pending flag
        // set, so that the reset is visible.
        identified("Glimmercraft light source", 4);
        form->Timer1->start();
        form->FModeRequest = true;
        form->FWaiting = true;
        form->FHPRequest = true;

        TSLDriver& d = *form->FDriver;
        d.FConnected = false;
        d.FModel = model;
        form->DriverChanged(d);

        EXPECT_EQ(form->windowTitle(), "No valid device");
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_FALSE(shown(form->Panel6));
        EXPECT_FALSE(shown(form->RemotePanel));
        EXPECT_FALSE(shown(form->ReportButton));
        EXPECT_FALSE(form->FModeRequest);
        EXPECT_FALSE(form->FWaiting);
        EXPECT_EQ(form->FChannelRequest, -1);
        EXPECT_TRUE(form->FHPRequest); // survives an identification attempt
    }
}

TEST_F(MainFormTest, ControlModeShowsOrHidesTheChannelGroup)
{
    identified("Glimmercraft light source", 2, true);
    EXPECT_TRUE(shown(form->RemotePanel));
    EXPECT_TRUE(shown(form->ReportButton));
    EXPECT_EQ(form->StateLabel->text(), "Remote");
    // In remote mode the remote lamp is lime; in local mode it returns to the button face.
    EXPECT_EQ(form->RemoteShape->brushColor().rgb(), lime);

    form->FDriver->FRemote = false;
    form->RefreshStatus();
    EXPECT_FALSE(shown(form->RemotePanel));
    EXPECT_FALSE(shown(form->ReportButton));
    EXPECT_TRUE(shown(form->Panel6));
    EXPECT_EQ(form->StateLabel->text(), "Local");
    EXPECT_EQ(form->RemoteShape->brushColor().rgb(), face());

    // A reply time-out: groups disappear, lamps keep their colours.
    const QRgb before = lampPixel(form->SLD1BitBtn);
    // FRemote stays true here, so the groups vanish because FConnected is false, not because
    // control went local.
    form->FDriver->FRemote = true;
    form->FDriver->FConnected = false;
    form->RefreshStatus();
    EXPECT_FALSE(shown(form->Panel6));
    EXPECT_FALSE(shown(form->RemotePanel));
    EXPECT_EQ(lampPixel(form->SLD1BitBtn), before);
}

TEST_F(MainFormTest, LampsFollowTheChannelFlags)
{
    struct Case {
        bool error, on, limit;
        QRgb lamp, limitLamp;
    };
    // Error outranks on: error with on shows red, and on alone shows lime. The limit lamp follows
    // only the limit flag, whatever the other two are.
    const Case cases[] = {
        {false, true, false, lime, face()},   {true, true, false, red, face()},
        {true, false, true, red, yellow},     {false, false, true, face(), yellow},
        {false, false, false, face(), face()}, {false, true, true, lime, yellow},
    };
    identified("Glimmercraft light source", 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "error " << c.error << " on " << c.on << " limit " << c.limit);
        for (int i = 1; i <= 4; ++i) {
            // channel() takes 1..4, so index i here is the channel number itself.
            auto& ch = form->FDriver->channel(i);
            // Channel 3 carries the case; the others stay off so rows do not bleed into each other.
            ch.FSldError = i == 3 && c.error;
            ch.FSldGood = i == 3 && c.on;
            ch.FLimit = i == 3 && c.limit;
        }
        form->RefreshStatus();
        EXPECT_EQ(lampPixel(form->SLD3BitBtn), c.lamp);
        // Limit shapes are numbered two above their channel: Shape5 belongs to channel 3 and
        // Shape4 to channel 2.
        EXPECT_EQ(form->Shape5->brushColor().rgb(), c.limitLamp);
        EXPECT_EQ(lampPixel(form->SLD2BitBtn), face());
        EXPECT_EQ(form->Shape4->brushColor().rgb(), face());
    }
}

TEST_F(MainFormTest, HighPowerLampFollowsTheModeFlagOnOneChannel)
{
    // The flags are set before identification, so the lamps are already painted by DriverChanged
    // without a separate RefreshStatus.
    auto& ch = form->FDriver->channel(1);
    ch.FMode = true;
    ch.FSldError = false;
    ch.FSldGood = false;
    identified("Zelk mini", 1);
    // With one channel the SLDs button shows the mode flag, and SLD1 shows good or error.
    EXPECT_EQ(lampPixel(form->SLDsBitBtn), lime);
    EXPECT_EQ(lampPixel(form->SLD1BitBtn), face());

    ch.FMode = false;
    ch.FSldError = true;
    form->RefreshStatus();
    EXPECT_EQ(lampPixel(form->SLDsBitBtn), face());
    EXPECT_EQ(lampPixel(form->SLD1BitBtn), red);

    // With several channels the all-channels button (tag 9) is never painted.
    const int paints = form->SLDsBitBtn->glyphPaints();
    identified("Zelk mini", 2);
    form->RefreshStatus();
    // glyphPaints counts actual redraws, so an unchanged count proves that the button was not
    // painted.
    EXPECT_EQ(form->SLDsBitBtn->glyphPaints(), paints);
}

TEST_F(MainFormTest, GlyphIsDrawnOnlyWhenItsColourChanges)
{
    GlyphButton* b = form->SLD2BitBtn;
    // PaintGlyph redraws only when the colour differs from the last one drawn on that button: lime
    // twice costs one paint, then face and lime cost two more.
    const int start = b->glyphPaints();
    form->PaintGlyph(b, QColor(lime));
    form->PaintGlyph(b, QColor(lime));
    EXPECT_EQ(b->glyphPaints(), start + 1);
    form->PaintGlyph(b, TMainForm::buttonFace());
    form->PaintGlyph(b, QColor(lime));
    EXPECT_EQ(b->glyphPaints(), start + 3);
    // Black is what the record starts with, so it is never painted.
    form->PaintGlyph(form->SLD4BitBtn, QColor(Qt::black));
    EXPECT_EQ(form->SLD4BitBtn->glyphPaints(), 0);
}

TEST_F(MainFormTest, GlyphIsABlankBitmapWithAnOutlinedLamp)
{
    GlyphButton* b = form->SLD1BitBtn;
    const QImage& g = b->glyph();
    // The glyph is 32 x 16 and starts filled with (255, 0, 255), the colour that transparentGlyph
    // turns fully transparent.
    ASSERT_EQ(g.size(), QSize(32, 16));
    EXPECT_EQ(g.pixel(0, 0), qRgb(255, 0, 255));
    EXPECT_TRUE(transparentGlyph(g).pixelColor(0, 0).alpha() == 0);

    b->paintLamp(QColor(lime));
    const QImage& p = b->glyph();
    // The lamp covers columns 8..23 and rows 3..11; its edge pixels are black.
    const std::pair<QPoint, QRgb> pixels[] = {
        {{8, 3}, qRgb(0, 0, 0)},       {{23, 11}, qRgb(0, 0, 0)},     {{23, 3}, qRgb(0, 0, 0)},
        {{15, 11}, qRgb(0, 0, 0)},     {{9, 4}, lime},                {{22, 10}, lime},
        {{7, 7}, qRgb(255, 0, 255)},   {{24, 7}, qRgb(255, 0, 255)},  {{15, 2}, qRgb(255, 0, 255)},
        {{15, 12}, qRgb(255, 0, 255)},
    };
    for (const auto& [at, colour] : pixels)
        EXPECT_EQ(p.pixel(at), colour) << at.x() << "," << at.y();
    // After conversion, the area outside the lamp is transparent and the lamp itself is opaque.
    const QImage shown = transparentGlyph(p);
    EXPECT_EQ(shown.pixelColor(7, 7).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(15, 7).alpha(), 255);
}

TEST_F(MainFormTest, ReadoutFollowsTheChannelSelectorAndTheParameterTab)
{
    // The C locale fixes the decimal separator, so that "1234.5" compares the same on any machine.
    const LocaleGuard locale{QLocale::c()};
    identified("Glimmercraft light source", 2);
    // Parameter 2 is shown with one decimal (111 gives "11.1", 12345 gives "1234.5"), and
    // parameter 4 is shown as a plain integer ("-42").
    form->FDriver->channel(1).param(2).RawValue = 111;
    form->FDriver->channel(3).param(2).RawValue = 12345;
    form->FDriver->channel(3).param(4).RawValue = -42;

    form->ParametersTabSet->setCurrentIndex(1);
    EXPECT_EQ(form->FParam, 2);
    EXPECT_EQ(form->Label2->text(), "mA");
    // Item index 2 is channel 3, which a two-channel instrument does not have; the readout still
    // shows channel 3's stored value and raises no message.
    form->RadioGroup1->setItemIndex(2); // a channel the instrument does not have
    form->RefreshStatus();
    EXPECT_EQ(form->Label1->text(), "1234.5");

    form->ParametersTabSet->setCurrentIndex(3);
    form->RefreshStatus();
    EXPECT_EQ(form->Label1->text(), "-42");
    EXPECT_EQ(form->Label2->text(), "Ohm");

    form->RadioGroup1->setItemIndex(0);
    form->ParametersTabSet->setCurrentIndex(1);
    form->RefreshStatus();
    EXPECT_EQ(form->Label1->text(), "11.1");
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainFormTest, PlaceArrowCentresBesideTheControl)
{
    // The arrow sits 3 px outside the label and 2 px below its top: on the left at x = 90 - 25 - 3
    // = 62, on the right at x = 90 + 30 + 3 = 123, with y = 99 + 2 = 101 in both cases.
    QLabel* label = form->Label7; // at (90, 99)
    label->resize(30, 14);
    TArrow* arrow = form->FArrows[2]; // 25 x 9
    form->PlaceArrow(label, arrow, atLeft);
    EXPECT_EQ(arrow->ArrowDir(), atLeft);
    EXPECT_EQ(arrow->pos(), QPoint(90 - 25 - 3, 99 + 2));
    form->PlaceArrow(label, arrow, atRight);
    EXPECT_EQ(arrow->ArrowDir(), atRight);
    EXPECT_EQ(arrow->pos(), QPoint(90 + 30 + 3, 99 + 2));
}

// runGuarded shows what() for a std::exception and "Unknown error" for anything else, and also
// absorbs an exception thrown by the message function itself, so nothing escapes any of the four
// calls.
TEST(Guard, ReportsEveryExceptionAndGoesOn)
{
    std::vector<std::string> shown;
    const MessageFn record = [&](const std::string& t) { shown.push_back(t); };
    bool ran = false;
    runGuarded([&] { ran = true; }, record);
    runGuarded([] { throw std::runtime_error("Error A13\n"); }, record);
    runGuarded([] { throw 42; }, record);
    runGuarded([] { throw std::out_of_range("range"); }, [](const std::string&) { throw std::logic_error("x"); });
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown, (std::vector<std::string>{"Error A13\n", "Unknown error"}));
}

// Control characters are dropped wherever they occur, DEL included, while spaces and bytes above
// 127 are kept; empty text stays empty.
TEST(ControlCharacters, AreRemovedFromCommandText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"123456", "123456"}, {"12\r\n34", "1234"}, {"AB\n", "AB"}, {"\tx\x7f y\x01", "x y"}, {"", ""},
        {"S\xe9rie", "S\xe9rie"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(withoutControlCharacters(in), out);
}

} // namespace
