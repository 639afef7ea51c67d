#pragma once

#include "guard.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QFileDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The report dialog of the self test: the operator's comments, saved with the self-test log
// as a report file. Created once at start-up, kept hidden, only ever shown modally; the
// comments stay in it for the life of the program.
class TSendReportForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int clientWidth = 465;
    static constexpr int clientHeight = 364;
    static constexpr const char separatorLine[] = "-------------------Glimmercraft.log---------------------";

    // exeDir: the folder of the self-test log and the save dialog's first folder; empty means
    // the executable's directory.
    explicit TSendReportForm(QWidget* parent = nullptr, std::string exeDir = {});

    // Handlers, bound to creation and the two buttons. They throw what their work throws; the
    // button bindings run them through a guard that shows the message.
    void FormCreate();
    void CreateFileButtonClick();
    void CancelButtonClick();

    // How a failed handler's message reaches the operator; defaults to a modal message box.
    void setMessageFn(MessageFn showMessage) { FShowMessage = std::move(showMessage); }

    // The comment box's lines as it displays them: a wrapped paragraph gives one line per
    // row on screen. An empty box has none.
    QStringList commentLines() const;

    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* CreateFileButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QFileDialog* SaveTextFileDialog1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void guarded(const std::function<void()>& handler);
    void layoutPanels();

    std::string FExeDir;
    MessageFn FShowMessage;
    QString FFileName; // the last name chosen in the save dialog
};
