#pragma once

#include "portchooser.h"
#include "inifile.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>

class QComboBox;
class QPushButton;
class TSLDriver;

// The port dialog: offers the serial ports present and stores the chosen one as COMPORT/NAME
// in the settings file. Created once at start-up, kept hidden, only ever shown modally; the
// main window reaches it as its PortChooser.
class TSettingsForm : public QDialog, public PortChooser {
    Q_OBJECT
public:
    using PortLister = std::function<void(QStringList&)>;
    using MessageFn = std::function<void(const std::string&)>;

    explicit TSettingsForm(QWidget* parent = nullptr, std::string iniPath = SettingsFileName());

    // The stored port name, read afresh from the settings file; an empty stored name counts.
    // With nothing stored it shows the dialog modally, again and again, until OK has stored
    // a name. While the dialog itself is showing it returns "" instead of prompting.
    std::string GetPortName() override;

    // Hands a connected instrument back (driver.Close), lets the operator choose again, and
    // opens the driver on the stored port, also when the dialog was closed without OK.
    void Reconnect(TSLDriver& driver) override;

    // Handlers, bound to the dialog's show event, the list's key presses and OK. They throw
    // what their work throws; the bindings run them through a guard that shows the message.
    void FormShow();
    // Enter or Return (a Qt::Key) acts as OK, guarded, and is used up (true); every other key
    // goes on to the list.
    bool ComboBox1KeyPress(int key);
    void OKButtonClick();

    // Where the ports come from; defaults to ListComPorts.
    void setPortLister(PortLister lister) { FListPorts = std::move(lister); }
    // How a failed handler's message reaches the operator; defaults to a modal message box.
    void setMessageFn(MessageFn showMessage) { FShowMessage = std::move(showMessage); }

    const std::string& iniPath() const { return FIniPath; }

    QPushButton* OKButton = nullptr;
    QComboBox* ComboBox1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler so that no exception reaches Qt's event loop: its message is shown instead.
    void guarded(const std::function<void()>& handler);

    std::string FIniPath;
    PortLister FListPorts;
    MessageFn FShowMessage;
};
