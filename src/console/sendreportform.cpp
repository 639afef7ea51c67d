/*
 * Builds the self-test report dialog by hand: a fixed-height instruction panel on top, a button
 * panel at the bottom and the comment box between them, laid out again on every resize. Saving
 * asks for a file name through Qt's own save dialog, then writes the comment box's rows as
 * displayed, a separator line and the self-test log read from the folder given at construction,
 * and closes the dialog as accepted. The button handlers run through a guard that passes any
 * thrown message to the message function.
 */
#include "sendreportform.h"

#include "exedir.h"
#include "mainform.h"
#include "textfile.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace {

const int topPanelHeight = 46;
const int bottomPanelHeight = 40;
const int cancelRightMargin = 10; // the Cancel button keeps this distance to the right edge

QFrame* makePanel(QWidget* parent, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    return p;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setGeometry(geometry);
    return b;
}

} // namespace

TSendReportForm::TSendReportForm(QWidget* parent, std::string exeDir)
    : QDialog(parent), FExeDir(exeDir.empty() ? GetExeDir() : std::move(exeDir)), FShowMessage(showMessageBox)
{
    // The log path is later built by plain concatenation with the file name, so the folder must
    // end in a separator whichever way it was obtained.
    if (FExeDir.back() != '/')
        FExeDir += '/';
    setObjectName(QStringLiteral("SendReportForm"));
    setWindowTitle(QStringLiteral("Self test is completed"));
    setFont(QFont(QStringLiteral("Arial"), 8));

    Panel2 = makePanel(this, "Panel2");
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QStringLiteral("Self test is completed. Click the \"Save\" button and a report file will be "
                                   "generated. You may add your comments to the report file here."));
    Label1->setGeometry(3, 11, 389, 28);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setPlainText(QStringLiteral("Comments:"));

    Panel1 = makePanel(this, "Panel1");
    CreateFileButton = makeButton(Panel1, "CreateFileButton", QStringLiteral("Save"), {16, 9, 81, 27});
    CancelButton = makeButton(Panel1, "CancelButton", QStringLiteral("Cancel"), {375, 9, 80, 27});

    // Qt's own dialog, so it looks and behaves the same on every platform (and tests can answer it).
    SaveTextFileDialog1 = new QFileDialog(this);
    SaveTextFileDialog1->setObjectName(QStringLiteral("SaveTextFileDialog1"));
    SaveTextFileDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // Choosing an existing file overwrites it without asking.
    SaveTextFileDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveTextFileDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveTextFileDialog1->setFileMode(QFileDialog::AnyFile);
    SaveTextFileDialog1->setDefaultSuffix(QStringLiteral("txt"));

    // The panels are laid out directly as well, so every control has its geometry before any
    // resize event arrives.
    resize(clientWidth, clientHeight);
    layoutPanels();

    connect(CreateFileButton, &QPushButton::clicked, this, [this] { guarded([this] { CreateFileButtonClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { guarded([this] { CancelButtonClick(); }); });
    guarded([this] { FormCreate(); });
}

void TSendReportForm::guarded(const std::function<void()>& handler)
{
    runGuarded(handler, FShowMessage);
}

void TSendReportForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutPanels();
}

// The top and bottom panels keep their heights, the comment box takes the rest.
void TSendReportForm::layoutPanels()
{
    const int w = width();
    const int h = height();
    Panel2->setGeometry(0, 0, w, topPanelHeight);
    Panel1->setGeometry(0, h - bottomPanelHeight, w, bottomPanelHeight);
    // The comment box's height never goes negative when the dialog is shorter than both panels
    // together (86 pixels).
    Memo1->setGeometry(0, topPanelHeight, w, std::max(0, h - topPanelHeight - bottomPanelHeight));
    // Only Cancel follows the right edge; at the starting width of 465 it lands at 465 - 10 - 80 =
    // 375, the position it was created at.
    CancelButton->move(w - cancelRightMargin - CancelButton->width(), CancelButton->y());
}

void TSendReportForm::FormCreate()
{
    SaveTextFileDialog1->setDirectory(QString::fromStdString(FExeDir));
}

QStringList TSendReportForm::commentLines() const
{
    QStringList lines;
    QTextDocument* doc = Memo1->document();
    // The cast yields null for any other layout; the block's own layout is then used as it stands.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // A box ending in a line break shows an empty last row that holds no line.
        if (!block.next().isValid() && text.isEmpty())
            break;
        // Forces the wrapping of a block not yet laid out, so the row count matches what the box
        // shows.
        if (layout)
            layout->ensureBlockLayout(block);
        const QTextLayout* rows = block.layout();
        // A block without row information is taken whole as one line.
        if (!rows || rows->lineCount() == 0) {
            lines << text;
            continue;
        }
        for (int i = 0; i < rows->lineCount(); ++i) {
            const QTextLine row = rows->lineAt(i);
            lines << text.mid(row.textStart(), row.textLength());
        }
    }
    return lines;
}

void TSendReportForm::CreateFileButtonClick()
{
    // The dialog reopens on the last name chosen.
    if (!FFileName.isEmpty())
        SaveTextFileDialog1->selectFile(FFileName);
    if (SaveTextFileDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = SaveTextFileDialog1->selectedFiles();
    // An accepted dialog with nothing selected is treated like Cancel.
    if (chosen.isEmpty())
        return;
    FFileName = chosen.first();

    // The log is read before the report is created, so a log that cannot be read leaves an
    // existing file of the chosen name as it was.
    const std::vector<std::string> log = readTextLines(FExeDir + TMainForm::logFileName);
    std::vector<std::string> report;
    for (const QString& line : commentLines())
        report.push_back(line.toLocal8Bit().toStdString());
    report.emplace_back(separatorLine);
    report.insert(report.end(), log.begin(), log.end());
    writeTextLines(FFileName.toStdString(), report);
    accept();
}

void TSendReportForm::CancelButtonClick()
{
    reject();
}
