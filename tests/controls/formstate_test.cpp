/*
 * Checks that SaveFormState writes a form's window state, normal top-left position and the text of
 * plain named line edits into an INI section named after the form, and that RestoreFormState reads
 * them back. Each test builds a fresh Window and works on one file in its own temporary folder.
 * Saves are compared byte for byte or read back through IniFile, and restores are driven by a
 * table of file contents. The expectations show that the derived edit, the unnamed edit and the
 * spin box's inner edit are skipped, that section and key names match in any letter case, that a
 * hand-edited file keeps its other lines, and that restoring never writes.
 */
#include "errors.h"
#include "formstate.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A line edit subclass without a class name of its own: still not a plain edit box.
class DerivedEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

// Gives "<missing>" when the file cannot be opened, so "no file" and "file with this content" are
// checked with one comparison, as the Restore test does with value_or("<missing>").
std::string readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

// ASSERT_TRUE in a void helper only returns from this helper, so the calling test goes on after a
// failed open.
void writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The main window as far as its saved state goes: Edit1 (designed text "1") on a panel, a
// derived edit, an unnamed edit, a spin box with Qt's own inner line edit, and Edit3.
struct Window {
    // The children are parented to form or to the panel, so the form owns them. Edit1 sits one
    // level down, so save and restore must reach nested children.
    Window()
    {
        form.setObjectName("MainForm");
        // This is the designed position: a first save writes it as Left=40 and Top=30, and a
        // restore without a file leaves it.
        form.move(40, 30);
        auto* panel = new QWidget(&form);
        edit1 = new QLineEdit("1", panel);
        edit1->setObjectName("Edit1");
        derived = new DerivedEdit("d", &form);
        derived->setObjectName("Edit2");
        new QLineEdit("unnamed", &form);
        new QSpinBox(&form);
        edit3 = new QLineEdit("x", &form);
        edit3->setObjectName("Edit3");
        // Counts runs of the handler so the restore table can tell a restore that set Edit1's text
        // from one that left it alone.
        QObject::connect(edit1, &QLineEdit::textChanged, [this] { ++changes; });
    }
    QWidget form;
    QLineEdit* edit1;
    QLineEdit* derived;
    QLineEdit* edit3;
    int changes = 0;
};

class FormStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString iniPath() const { return dir_.filePath("glimmercraft.ini"); }

    QTemporaryDir dir_;
};

// A window that was never shown saves WindowState=0. The keys follow in this order with CRLF
// endings, and the edit keys follow creation order, so only Edit1 and Edit3 appear.
TEST_F(FormStateTest, FirstSaveWritesStateTopLeftAndPlainEditsInOrder)
{
    Window w;
    w.edit1->setText("5");
    SaveFormState(w.form, iniPath().toStdString());
    EXPECT_EQ(readBytes(iniPath()),
              "[MainForm]\r\nWindowState=0\r\nTop=30\r\nLeft=40\r\nEdit1_Text=5\r\nEdit3_Text=x\r\n");
}

TEST_F(FormStateTest, SaveOverAHandEditedFileChangesOnlyItsKeys)
{
    // The existing file uses LF endings, a lower-case section name and a spaced key, plus a
    // comment and a second section that must survive.
    writeBytes(iniPath(), "; mine\n[COMPORT]\nNAME=COM3\n\n[mainform]\ntop = 1\n; end\n");
    Window w;
    SaveFormState(w.form, iniPath().toStdString());
    // "top = 1" is updated in place and keeps its spacing and LF. The missing keys are added in
    // CRLF after the section's last key, ahead of the "; end" comment.
    EXPECT_EQ(readBytes(iniPath()), "; mine\n[COMPORT]\nNAME=COM3\n\n[mainform]\ntop = 30\n"
                                    "WindowState=0\r\nLeft=40\r\nEdit1_Text=1\r\nEdit3_Text=x\r\n; end\n");
}

TEST_F(FormStateTest, MinimizedWindowStoresStateOneAndItsNormalPosition)
{
    Window w;
    w.form.show();
    w.form.move(50, 60);
    // The position is taken before minimizing, because the saved Top and Left must be the normal
    // position, not the minimized one.
    const QPoint normal = w.form.pos();
    w.form.showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.form.isMinimized());
    SaveFormState(w.form, iniPath().toStdString());
    const IniFile ini(iniPath().toStdString());
    EXPECT_EQ(ini.readInteger("MainForm", "WindowState", -1), 1);
    EXPECT_EQ(ini.readInteger("MainForm", "Top", -1), normal.y());
    EXPECT_EQ(ini.readInteger("MainForm", "Left", -1), normal.x());
}

TEST_F(FormStateTest, MaximizedWindowStoresStateTwoAndItsNormalPosition)
{
    Window w;
    w.form.resize(100, 80);
    w.form.show();
    w.form.move(50, 60);
    const QPoint normal = w.form.pos();
    w.form.showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.form.isMaximized());
    // Guards the test's meaning: if maximizing left the window where it was, saving the current
    // position would pass the Top/Left checks by accident.
    ASSERT_NE(w.form.pos(), normal); // the platform has moved the window
    SaveFormState(w.form, iniPath().toStdString());
    const IniFile ini(iniPath().toStdString());
    EXPECT_EQ(ini.readInteger("MainForm", "WindowState", -1), 2);
    EXPECT_EQ(ini.readInteger("MainForm", "Top", -1), normal.y());
    EXPECT_EQ(ini.readInteger("MainForm", "Left", -1), normal.x());
}

// One restore scenario: the file to write, if any, and the expected position, Edit1 text and
// handler runs afterwards.
struct RestoreCase {
    const char* name;
    std::optional<std::string> file; // nullopt: no settings file
    QPoint pos; // designed position is (40, 30)
    QString edit1;
    int changes; // runs of Edit1's change handler
};

// Lets gtest print a failing parameter as its case name instead of raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class Restore : public FormStateTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(Restore, PositionAndEditText)
{
    const RestoreCase& c = GetParam();
    if (c.file)
        writeBytes(iniPath(), *c.file);
    Window w;
    RestoreFormState(w.form, iniPath().toStdString());
    EXPECT_EQ(w.form.pos(), c.pos);
    EXPECT_EQ(w.edit1->text(), c.edit1);
    EXPECT_EQ(w.changes, c.changes);
    // Edit2 is a derived edit, so even the AllKeys file's Edit2_Text=no must not reach it.
    EXPECT_EQ(w.derived->text(), "d");
    EXPECT_EQ(w.edit3->text(), "x");
    // Comparing the bytes after restoring shows that RestoreFormState neither creates nor rewrites
    // the file.
    EXPECT_EQ(readBytes(iniPath()), c.file.value_or("<missing>")); // restoring never writes
}

// Each key is applied on its own. TopNotAnInteger keeps Top 30 but takes Left 7, and 0x10 reads as
// 16. An empty value clears the text with one handler run. The value " 1 " leaves the text "1"
// without a run. A section named for another form is ignored.
const std::vector<RestoreCase> restoreCases = {
    {"NoFileKeepsTheDesign", std::nullopt, {40, 30}, "1", 0},
    {"AllKeys", "[MainForm]\r\nWindowState=1\r\nTop=100\r\nLeft=200\r\nEdit1_Text=abc\r\nEdit2_Text=no\r\n",
     {200, 100}, "abc", 1},
    {"OtherLetterCase", "[MAINFORM]\ntop=5\nLEFT=6\nedit1_text=9\n", {6, 5}, "9", 1},
    {"TopNotAnInteger", "[MainForm]\r\nTop=abc\r\nLeft=7\r\n", {7, 30}, "1", 0},
    {"OnlyTop", "[MainForm]\r\nTop=-20\r\n", {40, -20}, "1", 0},
    {"HexadecimalLeft", "[MainForm]\r\nLeft=0x10\r\n", {16, 30}, "1", 0},
    {"EmptyText", "[MainForm]\r\nEdit1_Text=\r\n", {40, 30}, "", 1},
    {"UnchangedTextRunsNoHandler", "[MainForm]\r\nEdit1_Text= 1 \r\n", {40, 30}, "1", 0},
    {"OtherSectionIgnored", "[SettingsForm]\r\nTop=1\r\nEdit1_Text=z\r\n", {40, 30}, "1", 0},
};

// Names each instance after its case, for example Cases/Restore.PositionAndEditText/AllKeys.
INSTANTIATE_TEST_SUITE_P(Cases, Restore, ::testing::ValuesIn(restoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormStateTest, RefusedSaveRaisesUnableToWrite)
{
    // Makes "plain" a regular file so that a path beneath it cannot be created, which forces the
    // save to fail.
    writeBytes(dir_.filePath("plain"), "file");
    const std::string target = dir_.filePath("plain").toStdString() + "/glimmercraft.ini";
    Window w;
    try {
        SaveFormState(w.form, target);
        FAIL() << "no exception";
    } catch (const FileError& e) {
        // The message is "Unable to write to " followed by the exact path that was passed in.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + target);
    }
}

} // namespace
