#include "settingsform.h"

#include "guard.h"

#include "listcomports.h"
#include "sldriver.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <exception>

namespace {

const char* const portSection = "COMPORT";
const char* const portKey = "NAME";

} // namespace

TSettingsForm::TSettingsForm(QWidget* parent, std::string iniPath)
    : QDialog(parent), FIniPath(std::move(iniPath)), FListPorts(ListComPorts)
{
    setObjectName("SettingsForm");
    setWindowTitle("Settings");
    // A fixed dialog border: title and close button, no resizing, no minimize, maximize or help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(337, 114);
    // An explicit position also keeps QDialog from centring the dialog over its parent.
    move(660, 459);
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);

    // Created in tab order: OK first, so it has the focus when the dialog opens.
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(241, 46, 75, 25);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(27, 48, 145, 21);
    ComboBox1->setEditable(false);
    setTabOrder(OKButton, ComboBox1);

    connect(OKButton, &QPushButton::clicked, this, [this] { guarded([this] { OKButtonClick(); }); });
    ComboBox1->installEventFilter(this);
}

std::string TSettingsForm::GetPortName()
{
    for (;;) {
        // Read afresh each time, so a hand edit of the file takes effect.
        const IniFile settings(FIniPath);
        if (settings.valueExists(portSection, portKey))
            return settings.readString(portSection, portKey, "");
        // FormShow asks too: the dialog must not prompt for itself.
        if (isVisible())
            return "";
        exec();
    }
}

void TSettingsForm::Reconnect(TSLDriver& driver)
{
    if (driver.FConnected)
        driver.Close();
    exec();
    const std::string port = GetPortName();
    driver.Open(port);
}

void TSettingsForm::FormShow()
{
    QStringList ports;
    if (FListPorts)
        FListPorts(ports);
    std::stable_sort(ports.begin(), ports.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    ComboBox1->clear();
    ComboBox1->addItems(ports);

    const QString stored = QString::fromStdString(GetPortName());
    // MatchFixedString compares the whole text without regard to case.
    ComboBox1->setCurrentIndex(ComboBox1->findText(stored, Qt::MatchFixedString));
}

bool TSettingsForm::ComboBox1KeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Used up even when OK fails, so the dialog's default button does not run it a second time.
    guarded([this] { OKButtonClick(); });
    return true;
}

void TSettingsForm::OKButtonClick()
{
    // The text of a list without a selection is empty, and the empty name is stored then.
    IniFile settings(FIniPath);
    settings.writeString(portSection, portKey, ComboBox1->currentText().toStdString());
    accept();
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the dialog being opened counts; the window system's re-showings (restore from a
    // minimized parent) do not rebuild the list.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ComboBox1 && event->type() == QEvent::KeyPress) {
        return ComboBox1KeyPress(static_cast<QKeyEvent*>(event)->key());
    }
    return QDialog::eventFilter(watched, event);
}

void TSettingsForm::guarded(const std::function<void()>& handler)
{
    runGuarded(handler, FShowMessage);
}
