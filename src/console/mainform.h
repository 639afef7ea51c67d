#pragma once

#include "arrow.h"
#include "glyphbutton.h"
#include "guard.h"
#include "inputbox.h"
#include "lampshape.h"
#include "radiogroup.h"
#include "sldriver.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

class PortChooser;
class TSendReportForm;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;

// The console's main window: owner of the driver, the polling cycle that drives it, the
// status display and the operator's request buttons.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // What the window talks through; every empty member means the production choice.
    struct Services {
        std::unique_ptr<SerialLine> line;  // Qt Serial Port
        std::shared_ptr<Clock> clock;      // the real clock
        MessageFn showMessage;             // modal message box
        InputFn inputBox;                  // modal text-entry box
        std::string iniPath;               // the settings file beside the executable
        std::string exeDir;                // folder of the data file and the self-test log;
                                           // empty: the executable's directory
    };

    static constexpr int normalWidth = 473;
    static constexpr int normalHeight = 240;
    static constexpr int serviceWidth = 780;
    static constexpr int serviceHeight = 493;
    // Replies not complete after this many waiting ticks (2 s at 20 ms) time out.
    static constexpr int replyTimeoutTicks = 100;
    static constexpr const char dataFileName[] = "Glimmercraft.dat";
    static constexpr const char logFileName[] = "Glimmercraft.log";
    static constexpr const char selfTestRefusedText[] =
        "Can't start the self-test.\n\r Turn on Glimmercraft and try again.";

    explicit TMainForm(Services services = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The port dialog exists only after the window; it is handed in before the first showing.
    void setPortChooser(PortChooser* chooser) { FChooser = chooser; }
    // The report dialog of the self test, likewise created after the window.
    void setReportForm(TSendReportForm* form) { FReportForm = form; }

    // Window lifecycle.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    // Layout and title after every identification attempt.
    void DriverChanged(TSLDriver& driver);
    void PlaceArrow(QWidget* control, TArrow* arrow, TArrowDir side);
    void ParametersTabSetChange();
    void SettingsButtonClick();
    void CloseButtonClick();

    // Status display.
    void RefreshStatus();
    void PaintGlyph(GlyphButton* button, const QColor& colour);

    // Polling cycle and request buttons.
    void Timer1Timer();
    void RemoteBitBtnClick();
    void SLDsBitBtnClick(QObject* sender);
    void BitBtn1Click();

    // Parameter recorder.
    void CheckBox1Click();
    void Edit1Change();
    void Timer3Timer();

    // Self test.
    void ReportButtonClick();

    // The folder the data file and the self-test log live in, ending in a separator.
    const std::string& exeDir() const { return FServices.exeDir; }

    // True once FormShow has finished; ticks before that do nothing.
    bool formShown() const { return FShown; }
    static QColor buttonFace();

    // Controls (owned by the window through Qt parenthood).
    QLabel* StateLabel = nullptr;
    QFrame* ServicePanel = nullptr;
    QFrame* Panel3 = nullptr;
    QTabBar* ParametersTabSet = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    RadioGroup* RadioGroup1 = nullptr;
    QFrame* UserPanel = nullptr;
    QFrame* Panel6 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label15 = nullptr;
    LampShape* RemoteShape = nullptr;
    GlyphButton* RemoteBitBtn = nullptr;
    QFrame* Panel4 = nullptr;
    QPushButton* SettingsButton = nullptr;
    QPushButton* ReportButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QFrame* RemotePanel = nullptr;
    QLabel* Label14 = nullptr;
    QFrame* LimitPanel = nullptr;
    QLabel* Label10 = nullptr;
    LampShape* Shape3 = nullptr;
    LampShape* Shape4 = nullptr;
    LampShape* Shape5 = nullptr;
    LampShape* Shape6 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    GlyphButton* SLDsBitBtn = nullptr;
    GlyphButton* SLD1BitBtn = nullptr;
    GlyphButton* SLD2BitBtn = nullptr;
    GlyphButton* SLD3BitBtn = nullptr;
    GlyphButton* SLD4BitBtn = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer3 = nullptr;

    // Fields shared by the polling cycle, the status display and the window.
    int FParam = 0;
    bool FTurn = false;
    bool FModeRequest = false;
    bool FWaiting = false;
    int FChannelRequest = 0;
    bool FHPRequest = false;
    int FTicks = 0;
    bool FSerialRequest = false;
    std::string FReply;
    bool FServiceView = false;
    std::array<QColor, 5> FGlyphColors;
    std::unique_ptr<TSLDriver> FDriver;
    std::array<TArrow*, 9> FArrows{};
    std::array<GlyphButton*, 5> FSLDButtons{};  // 1..4 used
    std::array<LampShape*, 5> FLimitShapes{};   // 1..4 used
    std::array<QLabel*, 5> FSLDLabels{};        // 1..4 used

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void setViewSize(bool service);
    void guarded(const std::function<void()>& handler);
    void pollTick();
    void serveSerialRequest();
    void lineFailed(const std::string& message);
    void abandonPendingReply();
    void recorderTick();
    void setRecorderRunning(bool on);

    Services FServices;
    PortChooser* FChooser = nullptr;
    TSendReportForm* FReportForm = nullptr;
    bool FShowing = false;      // the first showing has started FormShow
    bool FShown = false;        // FormShow has run
    bool FTickRunning = false;  // a tick is in progress (modal boxes deliver ticks too)
    bool FRecorderTickRunning = false; // a recorder tick is in progress, its error report included
    bool FLineFailureShown = false; // a line failure was reported; no instrument identified since
};

// Text for a command line: the entered text without line ends and other control characters,
// which would end the command early or make the rest a second command.
std::string withoutControlCharacters(const std::string& text);
