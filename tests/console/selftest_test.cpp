// The self test and its report dialog: the log line, the dialog around it, and the report
// file, with the modal dialogs answered by the test.
#include "consolefixture.h"
#include "localeguard.h"
#include "modalscript.h"
#include "sendreportform.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Returns an empty string when the file can't be opened, so a missing report shows up as a failed
// comparison or line count in the caller rather than as an error here.
std::string readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Splits only on CR LF pairs, and a lone LF stays inside its line. A tail without a final CR LF is
// kept with "<no CR LF>" appended so a comparison shows the missing terminator. For example,
// "a\r\nb" gives {"a", "b<no CR LF>"}, "a\r\n" gives {"a"}, and an empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps past both the CR and the LF.
        start = end + 2;
    }
    return lines;
}

// Types a file name into the save dialog, as the operator does, and presses its Save button.
void chooseFile(QFileDialog& d, const QString& path)
{
    const QFileInfo file(path);
    d.setDirectory(file.absolutePath());
    // The name box is found by its object name. If it is missing, ASSERT_NE records the failure
    // and returns from this function, so the dialog is neither filled in nor accepted.
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(file.fileName());
    // Called through the QDialog reference, where accept is public; virtual dispatch still runs
    // the file dialog's own accept.
    static_cast<QDialog&>(d).accept(); // QFileDialog::accept, as its Save button does
}

// A connected console with its report dialog on the fixture's folder.
class SelfTest : public ::testing::Test, public ConsoleFixture {
protected:
    SelfTest()
    {
        // Report messages go to a list instead of a message box, so a test can count them and
        // nothing modal is left open.
        report.setMessageFn([this](const std::string& text) { reportMessages.push_back(text); });
        form->setReportForm(&report);
    }

    // Scripts the 6 parameter reads of a one-channel instrument with the given raw values.
    void answerParameters(int base)
    {
        // The command is "S31" followed by the parameter number, and the raw value is base plus
        // that number.
        for (int p = 1; p <= 6; ++p)
            line->replyTo("S31" + std::to_string(p), paramReply(1, 1, p, base + p));
    }
    // The log line those replies give.
    static std::string logLine(int base)
    {
        // Each reply's last character, its terminator, is replaced by ';' after the fixed prefix.
        // With base 0 this gives the first case's line in SelfTestLog without its CR LF,
        // "14.03.13;A3110300001;…;A3160300006;". splitLines removes the CR LF, so none is added
        // here.
        std::string text = "14.03.13;";
        for (int p = 1; p <= 6; ++p) {
            std::string reply = paramReply(1, 1, p, base + p);
            reply.back() = ';';
            text += reply;
        }
        return text;
    }
    // One self test whose report dialog is closed by Cancel.
    void runCancelled(int base)
    {
        // The replies and the dialog script must be in place before the click, because
        // ReportButtonClick does not return while the modal dialog is open.
        answerParameters(base);
        ModalScript script;
        script.on<TSendReportForm>([](TSendReportForm& d) { d.CancelButton->click(); });
        form->ReportButtonClick();
        // A pending count of 0 means every scripted step ran.
        ASSERT_EQ(script.pending(), 0);
    }
    QString reportPath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Held for the fixture's whole lifetime, so every run in a test uses the same locale.
    LocaleGuard locale{QLocale(QLocale::German, QLocale::Germany)};
    // Constructed after the ConsoleFixture base, so dir already exists; its folder becomes the
    // save dialog's starting folder.
    TSendReportForm report{nullptr, dir.path().toStdString()};
    std::vector<std::string> reportMessages;
};

TEST_F(SelfTest, WithoutAnInstrumentOnlyTheMessageIsShown)
{
    form->FormShow(); // nothing answers the probe
    // Drops whatever the probe reported, so only the self test's own message is counted.
    messages.clear();
    form->ReportButtonClick(); // a dialog shown here would never close: the test would hang
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't start the self-test.\n\r Turn on Glimmercraft and try again.");
    // Without an instrument no log file is created.
    EXPECT_FALSE(QFile::exists(dir.filePath("Glimmercraft.log")));
}

TEST(SelfTestLog, OneLinePerTestWithEveryRawReply)
{
    const LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* name;
        std::function<void(ConsoleFixture&)> connect;
        std::function<std::string()> expected;
    };
    // Each case builds its own fixture and report dialog, so the log file starts empty for every
    // case.
    const Case cases[] = {
        {"one channel, carriage returns removed",
         [](ConsoleFixture& t) {
             t.start('1', 1);
             for (int p = 1; p <= 6; ++p) {
                 std::string reply = paramReply(1, 1, p, p);
                 // Puts a CR before each reply's terminator; the expected line shows it stripped.
                 reply.insert(reply.size() - 1, "\r");
                 t.line->replyTo("S31" + std::to_string(p), reply);
             }
         },
         [] { return std::string("14.03.13;A3110300001;A3120300002;A3130300003;A3140300004;A3150300005;A3160300006;\r\n"); }},
        {"four channels",
         [](ConsoleFixture& t) {
             t.start('1', 4);
             // Four channels use commands "S3", then the channel, then the parameter, with raw
             // value channel × 100 + parameter, for example 203 for channel 2, parameter 3.
             for (int c = 1; c <= 4; ++c)
                 for (int p = 1; p <= 6; ++p)
                     t.line->replyTo("S3" + std::to_string(c) + std::to_string(p), paramReply(4, c, p, c * 100 + p));
         },
         [] {
             std::string text = "14.03.13;";
             for (int c = 1; c <= 4; ++c)
                 for (int p = 1; p <= 6; ++p)
                     text += paramReply(4, c, p, c * 100 + p).substr(0, 17) + ";";
             return text + "\r\n";
         }},
        {"emulation answers no text",
         [](ConsoleFixture& t) {
             // No replies are scripted here: the port name and the emulation file let FormShow
             // connect, and the log then holds only the prefix.
             t.chooser.port = "Vespirol4";
             t.form->FDriver->FEmulationFile = t.dir.filePath("EmulChan.ini").toStdString();
             t.form->FormShow();
         },
         [] { return std::string("14.03.13;\r\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture t;
        TSendReportForm report(nullptr, t.dir.path().toStdString());
        t.form->setReportForm(&report);
        c.connect(t);
        // A failed ASSERT here ends the whole test, so the later cases do not run.
        ASSERT_TRUE(t.form->FDriver->FConnected);

        // Starts true so the check below passes only if the dialog step ran and saw the polling
        // timer stopped.
        bool pollingDuringDialog = true;
        ModalScript script;
        script.on<TSendReportForm>([&](TSendReportForm& d) {
            pollingDuringDialog = t.form->Timer1->isActive();
            d.CancelButton->click();
        });
        t.form->ReportButtonClick();

        EXPECT_EQ(script.pending(), 0);
        EXPECT_FALSE(pollingDuringDialog);
        // Polling is stopped while the dialog is up and running again after it closes.
        EXPECT_TRUE(t.form->Timer1->isActive());
        EXPECT_EQ(t.fileText("Glimmercraft.log"), c.expected());
        EXPECT_TRUE(t.messages.empty());
    }
}

TEST_F(SelfTest, ReportHoldsWrappedCommentsSeparatorAndTheWholeLog)
{
    start('1', 1);
    // Two cancelled runs before the saved one, so the log already holds two lines when the report
    // is made.
    runCancelled(100);
    runCancelled(200);

    const QString paragraph = QStringLiteral(
        "The output power dropped twice during the warm-up and came back after the TEC settled; "
        "we saw this on the bench in room four with the long fibre patch cord connected.");
    // Measured while the dialog is shown, because the wrap check needs the width the box actually
    // had.
    int viewportWidth = 0;
    answerParameters(300);
    ModalScript script;
    script.on<TSendReportForm>([&](TSendReportForm& d) {
              d.Memo1->setPlainText("Comments:\n" + paragraph);
              viewportWidth = d.Memo1->viewport()->width();
              d.CreateFileButton->click();
          })
        .on<QFileDialog>([&](QFileDialog& d) {
            chooseFile(d, reportPath("report")); // the default extension is added
        });
    form->ReportButtonClick();
    ASSERT_EQ(script.pending(), 0);
    // No modal window was left waiting for an answer.
    EXPECT_FALSE(script.timedOut());
    EXPECT_TRUE(reportMessages.empty());
    EXPECT_FALSE(report.isVisible());

    // The name was typed without an extension, so the report is found under "report.txt".
    const std::vector<std::string> lines = splitLines(readFile(reportPath("report.txt")));
    // Guards only the indexing below; the exact structure is checked afterwards.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Comments:");
    const auto separator = std::find(lines.begin(), lines.end(), TSendReportForm::separatorLine);
    ASSERT_NE(separator, lines.end());
    EXPECT_EQ(std::string(TSendReportForm::separatorLine).size(), 56u);

    // The paragraph comes out in the rows the box showed it in.
    const std::vector<std::string> rows(lines.begin() + 1, separator);
    // The paragraph is long enough to need at least two rows.
    EXPECT_GE(rows.size(), 2u);
    std::string joined;
    const QFontMetrics metrics(report.Memo1->font());
    for (const std::string& row : rows) {
        joined += row;
        // Rows are trimmed before measuring because each row keeps its spaces; that is why joining
        // the rows without separators gives the paragraph back.
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(row).trimmed()), viewportWidth) << row;
    }
    EXPECT_EQ(joined, paragraph.toStdString());

    const std::vector<std::string> log(separator + 1, lines.end());
    // The log lines come in the order the runs were made.
    EXPECT_EQ(log, (std::vector<std::string>{logLine(100), logLine(200), logLine(300)}));
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(SelfTest, CancelledSaveDialogKeepsTheReportDialogAndItsComments)
{
    start('1', 1);
    answerParameters(0);
    bool stillOpen = false;
    QString commentsAfter;
    ModalScript script;
    script.on<TSendReportForm>([](TSendReportForm& d) {
              d.Memo1->setPlainText("Comments:\nlamp flickers");
              d.CreateFileButton->click();
          })
        .on<QFileDialog>([](QFileDialog& d) { d.reject(); })
        .on<TSendReportForm>([&](TSendReportForm& d) {
            stillOpen = d.isVisible();
            // The dialog's comments are read after the file dialog was refused.
            commentsAfter = d.Memo1->toPlainText();
            d.CancelButton->click();
        });
    form->ReportButtonClick();
    ASSERT_EQ(script.pending(), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(commentsAfter, "Comments:\nlamp flickers");
    // A refused save writes no .txt file.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.txt"}, QDir::Files), QStringList());
    EXPECT_TRUE(reportMessages.empty());

    // The comments are still there at the next self test, and the log has both runs.
    answerParameters(0);
    // The same report dialog object is reused, so the comments typed in the first run carry over.
    QString commentsNext;
    ModalScript next;
    next.on<TSendReportForm>([&](TSendReportForm& d) {
        commentsNext = d.Memo1->toPlainText();
        d.reject(); // the window frame's close box
    });
    form->ReportButtonClick();
    EXPECT_EQ(commentsNext, "Comments:\nlamp flickers");
    // Two self tests, two log lines.
    EXPECT_EQ(splitLines(fileText("Glimmercraft.log")).size(), 2u);
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(SelfTest, SavingOverAFileReplacesItWithoutAQuestionAndTheNameIsKept)
{
    start('1', 1);
    const QString path = reportPath("old.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 4000-byte file is left in the way. The exact content checked later shows it was
        // replaced rather than appended to.
        f.write(QByteArray(4000, 'x'));
    }
    // Without a pointer, the helper types the path and saves. With one, it records the name the
    // dialog already offers and accepts it unchanged.
    const auto saveTo = [&](ModalScript& script, QString* offered) {
        script.on<TSendReportForm>([](TSendReportForm& d) { d.CreateFileButton->click(); })
            .on<QFileDialog>([&, offered](QFileDialog& d) {
                if (offered)
                    *offered = d.selectedFiles().value(0);
                else
                    chooseFile(d, path);
                // chooseFile already accepts, so accept is called here only in the recording
                // branch.
                if (offered)
                    static_cast<QDialog&>(d).accept();
            });
    };
    answerParameters(0);
    {
        ModalScript script;
        saveTo(script, nullptr);
        form->ReportButtonClick();
        ASSERT_EQ(script.pending(), 0);
        EXPECT_FALSE(script.timedOut()); // an overwrite question would have been left unanswered
    }
    // Only the default memo text "Comments:" is present, then the separator, then the one log
    // line.
    EXPECT_EQ(readFile(path), "Comments:\r\n" + std::string(TSendReportForm::separatorLine) + "\r\n" + logLine(0) + "\r\n");

    answerParameters(10);
    QString offered;
    {
        ModalScript script;
        saveTo(script, &offered);
        form->ReportButtonClick();
        ASSERT_EQ(script.pending(), 0);
    }
    // The second save dialog offers the file saved last.
    EXPECT_EQ(offered, path);
    // The lines are "Comments:", the separator, and the log lines of both runs.
    EXPECT_EQ(splitLines(readFile(path)).size(), 4u);
}

TEST_F(SelfTest, ALogThatCannotBeReadIsReportedAndTheDialogStaysOpen)
{
    start('1', 1);
    answerParameters(0);
    bool stillOpen = false;
    ModalScript script;
    script.on<TSendReportForm>([&](TSendReportForm& d) {
              // Removing the log while the dialog is open makes the save fail when it reads the
              // log.
              QFile::remove(dir.filePath("Glimmercraft.log"));
              d.CreateFileButton->click();
          })
        .on<QFileDialog>([&](QFileDialog& d) {
            chooseFile(d, reportPath("report.txt"));
        })
        .on<TSendReportForm>([&](TSendReportForm& d) {
            stillOpen = d.isVisible();
            d.CancelButton->click();
        });
    form->ReportButtonClick();
    ASSERT_EQ(script.pending(), 0);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(reportMessages.size(), 1u);
    // The message names the log file that could not be read.
    EXPECT_NE(reportMessages[0].find("Glimmercraft.log"), std::string::npos) << reportMessages[0];
    // A report is not written when the log can't be read.
    EXPECT_FALSE(QFile::exists(reportPath("report.txt")));
}

TEST(SendReportForm, LayoutFollowsTheWindowSize)
{
    QTemporaryDir dir;
    TSendReportForm form(nullptr, dir.path().toStdString());
    EXPECT_EQ(form.windowTitle(), "Self test is completed");
    EXPECT_EQ(form.size(), QSize(465, 364));
    EXPECT_EQ(form.Memo1->toPlainText(), "Comments:");
    EXPECT_EQ(form.SaveTextFileDialog1->directory().absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(form.SaveTextFileDialog1->defaultSuffix(), "txt");
    // Matches the replace-without-question behaviour checked in the overwrite test.
    EXPECT_TRUE(form.SaveTextFileDialog1->testOption(QFileDialog::DontConfirmOverwrite));
    form.show();
    // The anchoring is checked at the initial size and at a larger one.
    for (const QSize size : {QSize(465, 364), QSize(700, 500)}) {
        form.resize(size);
        // QRect::right() is inclusive, so right() + 1 is the first pixel past the button, which is
        // 10 px from the window's right edge.
        EXPECT_EQ(form.CancelButton->geometry().right() + 1, size.width() - 10);
        EXPECT_EQ(form.Panel2->geometry(), QRect(0, 0, size.width(), 46));
        EXPECT_EQ(form.Panel1->geometry(), QRect(0, size.height() - 40, size.width(), 40));
        // The memo fills the space between the 46-px top panel and the 40-px bottom panel. At 364
        // px high that gives 364 − 86 = 278 px.
        EXPECT_EQ(form.Memo1->geometry(), QRect(0, 46, size.width(), size.height() - 86));
    }
    // The Create File button keeps its place and size after the resizes.
    EXPECT_EQ(form.CreateFileButton->geometry(), QRect(16, 9, 81, 27));
}

} // namespace
