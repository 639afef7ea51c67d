/*
 * Builds the console's main window by hand: fixed-position panels for the operator area, a service
 * area with parameter tabs and a channel selector, and two timers. The constructor fills in
 * default services, creates the controls, runs FormCreate to make the driver and arrows, and only
 * then wires the signals. The first show opens the port and restores the stored view; closing
 * stops both timers before the driver is closed. The driver reports every change through
 * DriverChanged, which retitles the window, shows one row per channel and gives up any reply in
 * flight.
 */
#include "mainform.h"

#include "controltag.h"
#include "exedir.h"
#include "formstate.h"
#include "inifile.h"
#include "portchooser.h"
#include "scopeexit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

namespace {

// Height of the operator area along the bottom of the window in both views; the service area above
// gets what remains.
const int userPanelHeight = 226;
// Width of the channel-selector panel at the right of the service area; the parameter panel takes
// the rest.
const int servicePanel2Width = 135;
const int tabSetHeight = 113;

// Sizes are in pixels, so the fixed layout does not grow with the screen's DPI setting.
QFont tahoma(int pixels)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    return f;
}

QFont courier(int pixels)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(pixels);
    return f;
}

template <typename W>
W* make(QWidget* parent, const char* name)
{
    // The parent takes ownership, so every control is deleted with the form.
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A panel with the raised bevel of the form's panels.
QFrame* makePanel(QWidget* parent, const char* name, QRect geometry = {})
{
    auto* p = make<QFrame>(parent, name);
    p->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    p->setLineWidth(1);
    // Panels are opaque: what lies beneath them (the state caption) must not show through.
    p->setAutoFillBackground(true);
    // A null geometry leaves placement to setViewSize, which lays out the panels made without one.
    if (!geometry.isNull())
        p->setGeometry(geometry);
    return p;
}

// A label that sizes itself to its caption, as the form's labels do.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QPoint place)
{
    auto* l = make<QLabel>(parent, name);
    l->setText(caption);
    l->move(place);
    // Fitting the label to its caption here lets the callers centre it on its real width.
    l->adjustSize();
    return l;
}

void setCaption(QLabel* label, const QString& caption)
{
    // Refits after each caption change, so a longer caption is not clipped.
    label->setText(caption);
    label->adjustSize();
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* b = make<QPushButton>(parent, name);
    b->setText(caption);
    b->setGeometry(geometry);
    return b;
}

GlyphButton* makeGlyphButton(QWidget* parent, const char* name, QPoint place, int tag)
{
    auto* b = make<GlyphButton>(parent, name);
    // Every glyph button is 49 x 25; the tag set here is 1..4 for the channel rows, 9 for
    // SLDsBitBtn and 0 for RemoteBitBtn.
    b->setGeometry(QRect(place, QSize(49, 25)));
    setTag(b, tag);
    return b;
}

LampShape* makeLamp(QWidget* parent, const char* name, QPoint place)
{
    auto* s = make<LampShape>(parent, name);
    s->setGeometry(QRect(place, QSize(16, 9)));
    return s;
}

QString deviceText(const std::string& text)
{
    // The explicit length keeps embedded NUL bytes, and each byte maps to one character.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TMainForm::TMainForm(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FServices(std::move(services))
{
    // Services left empty fall back to the real message box, input box, settings file and
    // executable folder.
    if (!FServices.showMessage)
        FServices.showMessage = showMessageBox;
    if (!FServices.inputBox)
        FServices.inputBox = showInputBox;
    if (FServices.iniPath.empty())
        FServices.iniPath = SettingsFileName();
    if (FServices.exeDir.empty())
        FServices.exeDir = GetExeDir();
    else if (FServices.exeDir.back() != '/')
        FServices.exeDir += '/';
    FGlyphColors.fill(QColor(Qt::black));

    // FormCreate needs the controls and runs guarded, so a failure ends in a message; the handlers
    // are connected only after it.
    createControls();
    guarded([this] { FormCreate(); });
    connectHandlers();
}

TMainForm::~TMainForm()
{
    // The timers stop first, so no tick runs while FormDestroy releases the driver.
    Timer1->stop();
    Timer3->stop();
    FormDestroy();
}

QColor TMainForm::buttonFace()
{
    // The application palette's button colour serves both as the window background and as the
    // neutral glyph colour.
    return QApplication::palette().color(QPalette::Button);
}

void TMainForm::guarded(const std::function<void()>& handler)
{
    runGuarded(handler, FServices.showMessage);
}

void TMainForm::createControls()
{
    setObjectName(QStringLiteral("MainForm"));
    // The title stays "MainForm" until DriverChanged sets the device title.
    setWindowTitle(QStringLiteral("MainForm"));
    setFont(tahoma(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, buttonFace());
    setPalette(pal);
    setAutoFillBackground(true);

    StateLabel = makeLabel(this, "StateLabel", QStringLiteral("StateLabel"), {50, 5});
    StateLabel->setFont(tahoma(40));
    StateLabel->adjustSize();
    // The operator panels cover the state caption in both views; with the client area at exactly
    // 473 x 240 a strip above the operator area would show the top of its letters, so it is
    // kept (and kept up to date) but never shown.
    StateLabel->hide();

    ServicePanel = make<QFrame>(this, "ServicePanel");
    ServicePanel->setFrameStyle(QFrame::NoFrame);
    ServicePanel->setAutoFillBackground(true);
    Panel3 = makePanel(ServicePanel, "Panel3");
    ParametersTabSet = make<QTabBar>(Panel3, "ParametersTabSet");
    ParametersTabSet->setFont(tahoma(21));
    ParametersTabSet->setExpanding(false);
    ParametersTabSet->setDrawBase(false);
    // Design-time captions; FormCreate replaces them with the parameter names.
    for (const char* design : {"Tab1", "Tab2", "Tab3", "Tab4", "Tab5", "Tab6"})
        ParametersTabSet->addTab(QString::fromLatin1(design));
    Label1 = make<QLabel>(Panel3, "Label1");
    Label1->setFont(courier(107));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label1->setText(QStringLiteral("1234.5"));
    Label1->setGeometry(10, 110, 399, 113);
    Label2 = makeLabel(Panel3, "Label2", QStringLiteral("uA"), {436, 110});
    Label2->setFont(courier(107));
    Label2->adjustSize();
    Panel2 = makePanel(ServicePanel, "Panel2");
    BitBtn1 = makeButton(Panel2, "BitBtn1", QStringLiteral("Serial"), {34, 5, 86, 25});
    RadioGroup1 = make<RadioGroup>(Panel2, "RadioGroup1");
    RadioGroup1->setFont(tahoma(21));
    RadioGroup1->setGeometry(24, 48, 104, 153);
    RadioGroup1->setItems({QStringLiteral("SLD 1"), QStringLiteral("SLD 2"), QStringLiteral("SLD 3"),
                           QStringLiteral("SLD 4")});
    // The first channel starts selected, matching the driver's FSelChannel of 1.
    RadioGroup1->setItemIndex(0);

    UserPanel = makePanel(this, "UserPanel");

    Panel6 = makePanel(UserPanel, "Panel6", {3, 21, 128, 102});
    Label3 = makeLabel(Panel6, "Label3", QStringLiteral("REMOTE"), {0, 12});
    // Centred horizontally: a label 60 wide in the 128-wide panel moves to x 34.
    Label3->move((Panel6->width() - Label3->width()) / 2, 12);
    RemoteShape = makeLamp(Panel6, "RemoteShape", {55, 34});
    RemoteBitBtn = makeGlyphButton(Panel6, "RemoteBitBtn", {39, 51}, 0);
    Label15 = makeLabel(Panel6, "Label15", QStringLiteral("Local"), {0, 80});
    Label15->move((Panel6->width() - Label15->width()) / 2, 80);

    Panel4 = makePanel(UserPanel, "Panel4", {2, 126, 129, 97});
    SettingsButton = makeButton(Panel4, "SettingsButton", QStringLiteral("Settings"), {10, 3, 96, 25});
    ReportButton = makeButton(Panel4, "ReportButton", QStringLiteral("Self Test"), {10, 35, 96, 25});
    CloseButton = makeButton(Panel4, "CloseButton", QStringLiteral("&Close"), {10, 67, 96, 25});

    RemotePanel = makePanel(UserPanel, "RemotePanel", {135, 22, 226, 203});
    Label14 = makeLabel(RemotePanel, "Label14", QStringLiteral("CONTROL"), {82, 6});
    // Room for four rows 30 px apart plus 35 for the heading (155); DriverChanged resizes it to
    // the rows shown.
    LimitPanel = makePanel(RemotePanel, "LimitPanel", {8, 31, 49, 4 * 30 + 35});
    Label10 = makeLabel(LimitPanel, "Label10", QStringLiteral("Service"), {5, 6});
    Shape3 = makeLamp(LimitPanel, "Shape3", {15, 39});
    Shape4 = makeLamp(LimitPanel, "Shape4", {15, 70});
    Shape5 = makeLamp(LimitPanel, "Shape5", {15, 101});
    Shape6 = makeLamp(LimitPanel, "Shape6", {15, 132});
    Label5 = makeLabel(RemotePanel, "Label5", QStringLiteral("SLDs"), {90, 37});
    Label6 = makeLabel(RemotePanel, "Label6", QStringLiteral("SLD 1"), {90, 68});
    Label7 = makeLabel(RemotePanel, "Label7", QStringLiteral("SLD 2"), {90, 99});
    Label8 = makeLabel(RemotePanel, "Label8", QStringLiteral("SLD 3"), {90, 130});
    Label9 = makeLabel(RemotePanel, "Label9", QStringLiteral("SLD 4"), {90, 161});
    // SLDsBitBtn and the four channel buttons share SLDsBitBtnClick, which tells them apart by
    // this tag.
    SLDsBitBtn = makeGlyphButton(RemotePanel, "SLDsBitBtn", {160, 31}, 9);
    SLD1BitBtn = makeGlyphButton(RemotePanel, "SLD1BitBtn", {160, 62}, 1);
    SLD2BitBtn = makeGlyphButton(RemotePanel, "SLD2BitBtn", {160, 93}, 2);
    SLD3BitBtn = makeGlyphButton(RemotePanel, "SLD3BitBtn", {160, 124}, 3);
    SLD4BitBtn = makeGlyphButton(RemotePanel, "SLD4BitBtn", {160, 156}, 4);

    // The recorder group; its handlers belong to the recorder.
    Panel1 = makePanel(UserPanel, "Panel1", {613, 22, 161, 203});
    Label4 = makeLabel(Panel1, "Label4", QStringLiteral("RECORDER"), {0, 6});
    Label4->move((Panel1->width() - Label4->width()) / 2, 6);
    CheckBox1 = make<QCheckBox>(Panel1, "CheckBox1");
    CheckBox1->setText(QStringLiteral("Write parameters to file"));
    CheckBox1->setGeometry(8, 40, 150, 17);
    Label16 = makeLabel(Panel1, "Label16", QStringLiteral("Interval, s"), {8, 80});
    Edit1 = make<QLineEdit>(Panel1, "Edit1");
    Edit1->setText(QStringLiteral("1"));
    Edit1->setGeometry(80, 76, 57, 21);

    // The polling cycle's tick; a coarse timer would drift the 20 ms cadence.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    // The polling tick comes every 20 ms.
    Timer1->setInterval(20);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    // The recorder's one-second timer is only set up here; it is not started.
    Timer3->setInterval(1000);

    move(780, 0);
    // The normal view is fixed before the first show, so every panel has its geometry from the
    // start.
    setViewSize(false);
    // Polling ticks start with the window; FormShow sets FShown only once it has finished
    // connecting.
    Timer1->start();
}

void TMainForm::connectHandlers()
{
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Every tab switch updates the unit label and FParam.
    connect(ParametersTabSet, &QTabBar::currentChanged, this, [this] { guarded([this] { ParametersTabSetChange(); }); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] { guarded([this] { SettingsButtonClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { guarded([this] { CloseButtonClick(); }); });
    connect(RemoteBitBtn, &QPushButton::clicked, this, [this] { guarded([this] { RemoteBitBtnClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded([this] { BitBtn1Click(); }); });
    connect(ReportButton, &QPushButton::clicked, this, [this] { guarded([this] { ReportButtonClick(); }); });
    // The recorder's timer guards its own ticks. The edit box reacts to every change of its text,
    // typed or set (also by RestoreFormState and by Edit1Change itself).
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { guarded([this] { Edit1Change(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { guarded([this] { CheckBox1Click(); }); });
    // Each lambda captures its own button, so a click passes the button that was pressed.
    for (GlyphButton* b : {SLDsBitBtn, SLD1BitBtn, SLD2BitBtn, SLD3BitBtn, SLD4BitBtn})
        connect(b, &QPushButton::clicked, this, [this, b] { guarded([this, b] { SLDsBitBtnClick(b); }); });
}

// Fixes the window to the normal or the service view and lays out the aligned panels.
void TMainForm::setViewSize(bool service)
{
    const int w = service ? serviceWidth : normalWidth;
    const int h = service ? serviceHeight : normalHeight;
    setFixedSize(w, h);
    // The operator area always sits at the bottom: with h = 300 the service area spans y 0..73 and
    // the operator area y 74..299.
    UserPanel->setGeometry(0, h - userPanelHeight, w, userPanelHeight);
    ServicePanel->setGeometry(0, 0, w, h - userPanelHeight);
    Panel2->setGeometry(w - servicePanel2Width, 0, servicePanel2Width, ServicePanel->height());
    Panel3->setGeometry(0, 0, w - servicePanel2Width, ServicePanel->height());
    ParametersTabSet->setGeometry(0, 0, Panel3->width(), tabSetHeight);
    // In the normal view the service area keeps its geometry but is hidden.
    ServicePanel->setVisible(service);
}

void TMainForm::FormCreate()
{
    // The driver takes over the services' line; the clock is shared with it.
    FDriver = std::make_unique<TSLDriver>(std::move(FServices.line), FServices.clock, FServices.showMessage);
    // Channel 1 and parameter 1, matching the first radio item and the first tab.
    FDriver->FSelChannel = 1;
    FDriver->FSelParam = 1;
    FDriver->FOnChange = [this](TSLDriver& driver) { DriverChanged(driver); };

    {
        // Removing and adding tabs would fire currentChanged on each step; with signals blocked,
        // the handler runs once explicitly afterwards.
        const QSignalBlocker quiet(ParametersTabSet);
        while (ParametersTabSet->count() > 0)
            ParametersTabSet->removeTab(0);
        for (int p = 1; p <= 6; ++p)
            ParametersTabSet->addTab(deviceText(FDriver->channel(1).param(p).Name));
        ParametersTabSet->setCurrentIndex(0);
    }
    ParametersTabSetChange();

    // FArrows[0] points at the "SLDs" row; FArrows[1..4] sit left and FArrows[5..8] right of the
    // channel labels.
    FArrows[0] = new TArrow(RemotePanel);
    for (int i = 1; i <= 4; ++i) {
        FArrows[i] = new TArrow(RemotePanel);
        FArrows[i + 4] = new TArrow(RemotePanel);
    }
    // Slot 0 stays empty, so each channel number indexes its own controls.
    FSLDButtons = {nullptr, SLD1BitBtn, SLD2BitBtn, SLD3BitBtn, SLD4BitBtn};
    FLimitShapes = {nullptr, Shape3, Shape4, Shape5, Shape6};
    FSLDLabels = {nullptr, Label6, Label7, Label8, Label9};

    // The service area stays hidden until FormShow reads the stored view.
    ServicePanel->hide();
    setViewSize(false);
}

void TMainForm::FormShow()
{
    // Ticks wait until the window has connected: a tick during the port dialog or a message
    // of Open would try to identify on a line not yet open and stop polling for good.
    const ScopeExit shown([this] { FShown = true; });

    // Without a chooser, the driver is opened with an empty port name.
    const std::string port = FChooser ? FChooser->GetPortName() : std::string();
    FDriver->Open(port);

    const IniFile settings(FServices.iniPath);
    FServiceView = settings.readBool("SETTINGS", "SERVICEVIEW", false);
    FDriver->FErrLog = settings.readBool("SETTINGS", "ERRLOG", false);

    // Qt paints every widget double-buffered already.
    RestoreFormState(*this, FServices.iniPath);
    // Applied after RestoreFormState, so the window is fixed to the stored view's size.
    setViewSize(FServiceView);

    for (int i = 1; i <= 4; ++i) {
        // Each channel glyph starts in the neutral button colour.
        PaintGlyph(FSLDButtons[i], buttonFace());
        PlaceArrow(FSLDLabels[i], FArrows[i], atLeft);
        PlaceArrow(FSLDLabels[i], FArrows[i + 4], atRight);
    }
    PlaceArrow(Label5, FArrows[0], atRight);
    RemotePanel->hide();
}

void TMainForm::PlaceArrow(QWidget* control, TArrow* arrow, TArrowDir side)
{
    int left = 0;
    if (side == atLeft) {
        arrow->setArrowDir(atLeft);
        // A 3-pixel gap on either side: for a label at x 90 and 30 wide, a 10-wide arrow goes to x
        // 77 on the left or x 123 on the right.
        left = control->x() - arrow->width() - 3;
    } else {
        arrow->setArrowDir(atRight);
        left = control->x() + control->width() + 3;
    }
    // Vertically centred on the control; for a label 13 high and an arrow 9 high, the offset is 2.
    arrow->move(left, control->y() + (control->height() - arrow->height()) / 2);
}

void TMainForm::DriverChanged(TSLDriver& driver)
{
    if (driver.FConnected) {
        // Indexed by the channel count; slot 0 is never used, as the check below allows only 1..4.
        static const char* const suffixes[] = {"", "-S", "-D", "-T", "-Q"};
        const int count = driver.FChannelCount;
        std::string title = driver.FModel;
        // Counts outside 1..4 have no suffix; the model alone starts the title.
        if (driver.FModel != "Zelk mini" && count >= 1 && count <= 4)
            title += suffixes[count];
        // For model "M", 2 channels, serial "17" and version 3 the title reads "M-D   #17  v.3".
        title += "   #" + driver.FSerialNumber + "  v." + std::to_string(driver.FVersion);
        setWindowTitle(deviceText(title));

        // Rows shown are clamped to 0..4: a count of 5 shows four rows, a negative count none.
        const int rows = std::clamp(count, 0, 4);
        // With a single channel the "SLDs" row becomes the HP Mode switch with tag 0, only the
        // first row stays, and no arrow is shown.
        if (count == 1) {
            setTag(SLDsBitBtn, 0);
            setCaption(Label5, QStringLiteral("HP Mode"));
            setCaption(FSLDLabels[1], QStringLiteral("SLD On/Off"));
            for (auto* a : FArrows)
                a->hide();
            for (int i = 1; i <= 4; ++i) {
                FSLDButtons[i]->hide();
                FLimitShapes[i]->hide();
                FSLDLabels[i]->hide();
            }
            FSLDButtons[1]->show();
            FLimitShapes[1]->show();
            FSLDLabels[1]->show();
        } else {
            setTag(SLDsBitBtn, 9);
            setCaption(Label5, QStringLiteral("SLDs"));
            setCaption(FSLDLabels[1], QStringLiteral("SLD 1"));
            FArrows[0]->show();
            for (int i = 1; i <= 4; ++i) {
                const bool present = i <= rows;
                FArrows[i]->setVisible(present);
                FArrows[i + 4]->setVisible(present);
                FSLDButtons[i]->setVisible(present);
                FLimitShapes[i]->setVisible(present);
                FSLDLabels[i]->setVisible(present);
            }
        }
        // The limit panel fits the rows: 3 rows make it 125 high.
        LimitPanel->resize(LimitPanel->width(), rows * 30 + 35);
        // Cleared on every successful connection.
        FLineFailureShown = false;
    } else {
        // Every refused model stops polling, "Glimmercraft" too: retrying on each tick would
        // repeat the refusal message every 20 ms. A failed identification nested in another
        // does not: the outer one may still connect, and a connected window must keep polling.
        if (!driver.identificationNested())
            Timer1->stop();
        setWindowTitle(QStringLiteral("No valid device"));
        Panel6->hide();
    }
    FModeRequest = false;
    // Whatever reply was in flight is given up. The text it gathered and the ticks it waited go
    // with it: left behind, they would be glued to the front of the next reply and shorten its
    // time-out (a reconnect from the Settings button while a reply is half read).
    FWaiting = false;
    FReply.clear();
    FTicks = 0;
    FChannelRequest = -1;
    // The status display is redrawn for the new state whether the device was accepted or not.
    RefreshStatus();
}

void TMainForm::ParametersTabSetChange()
{
    // With no tabs currentIndex is -1, so p is 0: the readout is hidden and FParam becomes 0.
    const int p = ParametersTabSet->currentIndex() + 1;
    if (p > 0) {
        // The unit always comes from channel 1's parameter p, whichever channel is selected.
        setCaption(Label2, deviceText(FDriver->channel(1).param(p).UnitStr));
        Label1->show();
        Label2->show();
    } else {
        Label1->hide();
        Label2->hide();
    }
    FParam = p;
}

void TMainForm::SettingsButtonClick()
{
    Timer1->stop();
    // The tick stops during the reconnect, and ScopeExit restarts it even when Reconnect throws.
    const ScopeExit restart([this] { Timer1->start(); });
    if (FChooser)
        FChooser->Reconnect(*FDriver);
}

void TMainForm::CloseButtonClick()
{
    // Closing goes through closeEvent, which stops the timers and runs FormClose.
    close();
}

void TMainForm::FormClose()
{
    // The line is closed before the window's layout is written to the settings file.
    FDriver->Close();
    SaveFormState(*this, FServices.iniPath);
}

void TMainForm::FormDestroy()
{
    // Releasing the driver ends its use of the line and clock.
    FDriver.reset();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FShown is set only when FormShow ends, so FShowing keeps a show event that arrives during
    // its dialogs or messages from starting it a second time.
    if (!FShown && !FShowing) {
        FShowing = true;
        guarded([this] { FormShow(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // No tick may reconnect a line that is being handed back, nor record from it.
    Timer1->stop();
    Timer3->stop();
    guarded([this] { FormClose(); });
    // The event is accepted even when FormClose failed, so the window always closes.
    event->accept();
}
