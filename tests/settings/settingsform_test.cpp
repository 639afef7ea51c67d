/*
 * Tests TSettingsForm, the dialog that picks a serial port name and keeps it under COMPORT/NAME in
 * an ini file, with gtest running under a QApplication. Every fixture form gets the fixture's port
 * list through an injected lister, sends its messages into a vector instead of showing them, and
 * writes to a file in a temporary directory, so each test can check the combo box, the stored name
 * and the dialog's visibility. Modal showings from GetPortName and Reconnect are driven by
 * ModalScript, which plays one scripted action per showing from zero-delay timers inside the modal
 * loop. The Reconnect test adds FakeSerialLine, FakeClock and TSLDriver to record what the line
 * looked like while the operator chose. A ten-second watchdog aborts the whole run if a dialog is
 * never closed.
 */
#include "fakeclock.h"
#include "fakeserialline.h"
#include "inifile.h"
#include "settingsform.h"
#include "sldriver.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Action = std::function<void(TSettingsForm&)>;

// Index -1 clears the selection, so an empty port means "no choice". findText needs the whole text
// and returns -1 when the port is not listed, and the assertion then records a failure.
void select(TSettingsForm& form, const QString& port)
{
    form.ComboBox1->setCurrentIndex(port.isEmpty() ? -1 : form.ComboBox1->findText(port));
    ASSERT_EQ(form.ComboBox1->currentText(), port) << "not in the list";
}

// sendEvent delivers both events synchronously to the target, so the key's handler has already run
// when this returns, just as for a real keystroke with no modifiers.
void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// What the operator does in one showing of the dialog.
const Action closeBox = [](TSettingsForm& form) { form.close(); };
// The port is captured by value, so the action stays valid after the caller's string is gone; it
// selects the port and then clicks OK.
Action okWith(const QString& port)
{
    return [port](TSettingsForm& form) {
        select(form, port);
        form.OKButton->click();
    };
}
// Same choice as okWith, but confirmed by Return on the combo box rather than the button.
Action returnWith(const QString& port)
{
    return [port](TSettingsForm& form) {
        select(form, port);
        pressKey(form.ComboBox1, Qt::Key_Return);
    };
}

// Plays one action per showing of the dialog, from inside its modal loop, found by a chain of
// single-shot timers. A showing beyond the script fails the test and stores a name, so that
// the prompt loop ends.
class ModalScript : public QObject {
public:
    // The filter has to be in place before the first Show, so the script must be built before the
    // call that shows the dialog; the first poll is queued at once.
    ModalScript(TSettingsForm& form, std::vector<Action> actions) : form_(form), actions_(std::move(actions))
    {
        form_.installEventFilter(this);
        schedule();
    }

    // Counts Show events, whether or not an action was played for them.
    int showings() const { return showings_; }

private:
    // Returns false so the form still handles every event; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++showings_;
        return false;
    }

    // Because the timer is bound to this, a poll still queued when the script is destroyed is
    // dropped. poll reschedules itself each time, so the chain runs on every event-loop pass while
    // the script exists.
    void schedule()
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }

    // Acts only when some showing is still unanswered and the form is the active modal widget,
    // that is, its modal loop is running. Each showing gets at most one action, because acted_
    // only catches up to showings_.
    void poll()
    {
        if (showings_ > acted_ && form_.isVisible() && QApplication::activeModalWidget() == &form_) {
            // acted_ is increased before the action runs, so a showing that the action itself
            // triggers counts as a new, unanswered one.
            const auto index = static_cast<std::size_t>(acted_++);
            if (index < actions_.size()) {
                actions_[index](form_);
            } else {
                ADD_FAILURE() << "unexpected showing " << showings_;
                rescue();
            }
        }
        schedule();
    }

    // Writes to the form's own ini path, so this also works for forms made on another path. Once a
    // name is stored the dialog is closed.
    void rescue()
    {
        IniFile(form_.iniPath()).writeString("COMPORT", "NAME", "rescued");
        form_.close();
    }

    TSettingsForm& form_;
    std::vector<Action> actions_;
    // showings_ greater than acted_ means that a showing has not had its action yet.
    int showings_ = 0;
    int acted_ = 0;
};

class SettingsFormTest : public ::testing::Test {
protected:
    // The watchdog lives in the fixture, so it is stopped when each test ends and only a test that
    // runs too long trips it.
    SettingsFormTest()
    {
        // Any event loop still running after this long is a dialog nobody closes: end the run
        // rather than hang.
        watchdog.setSingleShot(true);
        // qFatal ends the process, so a stuck modal loop is reported instead of hanging the test
        // binary.
        QObject::connect(&watchdog, &QTimer::timeout, [] { qFatal("a dialog stayed open: the test hung"); });
        watchdog.start(10000);
    }

    // The lister copies the fixture's ports at the time of each call, so a test can change ports
    // between showings. listings counts those calls.
    std::unique_ptr<TSettingsForm> makeForm(const std::string& path)
    {
        auto form = std::make_unique<TSettingsForm>(nullptr, path);
        form->setPortLister([this](QStringList& list) {
            ++listings;
            list = ports;
        });
        form->setMessageFn([this](const std::string& m) { messages.push_back(m); });
        return form;
    }
    std::unique_ptr<TSettingsForm> makeForm() { return makeForm(iniPath); }

    // Writes the name directly, as an earlier session of the dialog would have left it.
    void store(const std::string& name) { IniFile(iniPath).writeString("COMPORT", "NAME", name); }

    // nullopt means the key is absent, which is different from an empty stored name. The
    // "<default>" fallback is never returned, since the key was checked first.
    std::optional<std::string> stored() const
    {
        const IniFile file(iniPath);
        if (!file.valueExists("COMPORT", "NAME"))
            return std::nullopt;
        return file.readString("COMPORT", "NAME", "<default>");
    }

    static QStringList items(const TSettingsForm& form)
    {
        QStringList out;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            out << form.ComboBox1->itemText(i);
        return out;
    }

    // dir is declared before iniPath and so is built first; the path and the file are removed when
    // the fixture is destroyed.
    QTemporaryDir dir;
    std::string iniPath = dir.filePath("glimmercraft.ini").toStdString();
    QStringList ports;
    int listings = 0;
    std::vector<std::string> messages;
    QTimer watchdog;
};

} // namespace

// The owner is placed far from where the dialog opens, so the position check shows that the dialog
// does not move to its parent.
TEST_F(SettingsFormTest, DesignedForm)
{
    // A parent elsewhere on the screen must not pull the dialog over itself.
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    TSettingsForm form(&owner, iniPath);
    form.setPortLister([](QStringList&) {});
    form.show();

    EXPECT_EQ(form.objectName(), "SettingsForm");
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(form.pos(), QPoint(660, 459));
    EXPECT_EQ(form.size(), QSize(337, 114));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.font().family(), "Tahoma");
    EXPECT_EQ(form.font().pixelSize(), 11);
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Only the close button may be present; minimize, maximize and context help must all be off.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    // Exactly two direct children, listed in this order.
    EXPECT_EQ(form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly),
              (QList<QWidget*>{form.OKButton, form.ComboBox1}));
    EXPECT_EQ(form.OKButton->objectName(), "OKButton");
    EXPECT_EQ(form.OKButton->text(), "OK");
    EXPECT_EQ(form.OKButton->geometry(), QRect(241, 46, 75, 25));
    EXPECT_EQ(form.ComboBox1->objectName(), "ComboBox1");
    EXPECT_EQ(form.ComboBox1->geometry(), QRect(27, 48, 145, 21));
    EXPECT_FALSE(form.ComboBox1->isEditable());
    // Tab moves from the button to the combo box.
    EXPECT_EQ(form.OKButton->nextInFocusChain(), form.ComboBox1);
}

// Each row gives the lister's ports, the name stored beforehand, the expected items and the
// preselected text. Items are sorted by text without regard to case, so "COM10" comes before
// "COM3". The stored name is matched by whole text without regard to case: "com3" selects COM3,
// while "COM" selects nothing.
TEST_F(SettingsFormTest, ListAndPreselection)
{
    struct Row {
        const char* name;
        QStringList ports;
        std::optional<std::string> stored;
        QStringList items;
        QString current;
    };
    const Row rows[] = {
        {"text order", {"COM3", "COM1", "COM10"}, std::nullopt, {"COM1", "COM10", "COM3"}, ""},
        {"case ignored in order", {"COM2", "com10", "Com1"}, std::nullopt, {"Com1", "com10", "COM2"}, ""},
        {"device names", {"ttyUSB1", "ttyS0", "ttyACM0", "ttyUSB0"}, "ttyUSB0", {"ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1"}, "ttyUSB0"},
        {"stored in other case", {"COM1", "COM3"}, "com3", {"COM1", "COM3"}, "COM3"},
        {"stored port absent", {"COM1", "COM3"}, "COM7", {"COM1", "COM3"}, ""},
        {"whole text only", {"COM1", "COM10"}, "COM", {"COM1", "COM10"}, ""},
        {"empty name stored", {"COM1"}, "", {"COM1"}, ""},
        {"no ports", {}, "COM1", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file is removed for every row, so no stored name carries over from the previous row,
        // and a nullopt row starts without the key.
        QFile::remove(QString::fromStdString(iniPath));
        if (row.stored)
            store(*row.stored);
        ports = row.ports;
        auto form = makeForm();
        form->show();
        EXPECT_EQ(items(*form), row.items);
        EXPECT_EQ(form->ComboBox1->currentText(), row.current);
        // An empty current text must mean that no item is selected (index -1), not that an empty
        // item is selected.
        EXPECT_EQ(form->ComboBox1->currentIndex() < 0, row.current.isEmpty());
        // Only showing the dialog must leave the file exactly as the row stored it.
        EXPECT_EQ(stored(), row.stored) << "showing wrote the file";
        EXPECT_TRUE(messages.empty());
    }
}

// COM5 is stored but is missing from the first list; once the lister offers it at the second
// showing it is listed and preselected, which proves the list is built again at each show.
TEST_F(SettingsFormTest, ListRebuiltAtEveryShowing)
{
    ports = {"COM1", "COM2"};
    store("COM5");
    auto form = makeForm();
    form->show();
    form->hide();
    ports = {"COM5"};
    form->show();
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(items(*form), QStringList{"COM5"});
    EXPECT_EQ(form->ComboBox1->currentText(), "COM5");
}

// Each row gives the port selected first, the operator's action, and the stored name, visibility
// and selection that should follow. Return and Enter confirm like OK. Down only moves the
// selection, from COM2 to COM3, and stores nothing. The close box hides the dialog without
// writing. OK with nothing selected stores the empty name.
TEST_F(SettingsFormTest, OkKeysAndCloseBox)
{
    struct Row {
        const char* name;
        QString selected;
        Action act;
        std::optional<std::string> stored;
        bool open;
        QString current;
    };
    // Builds an action that presses the given key on the combo box.
    const auto key = [](int k) { return [k](TSettingsForm& form) { pressKey(form.ComboBox1, k); }; };
    const auto click = [](TSettingsForm& form) { form.OKButton->click(); };
    const Row rows[] = {
        {"OK", "COM2", click, "COM2", false, "COM2"},
        {"OK without a choice", "", click, "", false, ""},
        {"Return", "COM2", key(Qt::Key_Return), "COM2", false, "COM2"},
        {"Enter", "COM2", key(Qt::Key_Enter), "COM2", false, "COM2"},
        {"Down moves in the list", "COM2", key(Qt::Key_Down), std::nullopt, true, "COM3"},
        {"close box", "COM2", closeBox, std::nullopt, false, "COM2"},
    };
    ports = {"COM1", "COM2", "COM3"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(iniPath));
        auto form = makeForm();
        form->show();
        select(*form, row.selected);
        row.act(*form);
        EXPECT_EQ(stored(), row.stored);
        EXPECT_EQ(form->isVisible(), row.open);
        EXPECT_EQ(form->ComboBox1->currentText(), row.current);
        EXPECT_TRUE(messages.empty());
    }
}

// With a name stored, even an empty one, GetPortName returns it without showing the dialog, so
// those rows script no showings. With nothing stored it prompts modally, shows the dialog again
// after each close box, and stops once OK or Return has stored a name.
TEST_F(SettingsFormTest, GetPortName)
{
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        std::vector<Action> script;
        std::string result;
    };
    const Row rows[] = {
        {"stored name", "COM7", {}, "COM7"},
        {"empty stored name", "", {}, ""},
        {"prompts until OK", std::nullopt, {closeBox, closeBox, okWith("COM3")}, "COM3"},
        {"Return stores", std::nullopt, {returnWith("COM1")}, "COM1"},
        {"OK without a choice stores the empty name", std::nullopt, {okWith("")}, ""},
    };
    ports = {"COM1", "COM3"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(iniPath));
        if (row.stored)
            store(*row.stored);
        auto form = makeForm();
        // Built before GetPortName, so the first Show is counted and answered.
        ModalScript script(*form, row.script);
        EXPECT_EQ(form->GetPortName(), row.result);
        // A showing beyond the script has already failed inside ModalScript; this also catches a
        // script that was not used up.
        EXPECT_EQ(script.showings(), static_cast<int>(row.script.size()));
        // The returned name is also the one on file, including the empty one.
        EXPECT_EQ(stored(), row.result);
        EXPECT_FALSE(form->isVisible());
    }
}

// The file is rewritten with a comment line, CRLF line ends, lower-case section and key, and
// spaces around '='. The second call must return the new value, so the file is read again on each
// call and the test expects that reading to accept this form.
TEST_F(SettingsFormTest, GetPortNameReadsTheFileAfresh)
{
    store("COM1");
    auto form = makeForm();
    EXPECT_EQ(form->GetPortName(), "COM1");
    QFile file(QString::fromStdString(iniPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("; edited by hand\r\n[comport]\r\nname = ttyUSB3\r\n");
    file.close();
    EXPECT_EQ(form->GetPortName(), "ttyUSB3");
}

// The parent directory does not exist inside the temporary directory, so writing the file fails.
// Both OK and Return must report exactly one message and leave the dialog open.
TEST_F(SettingsFormTest, RefusedWriteIsShownAndTheDialogStaysOpen)
{
    const std::string path = dir.filePath("missing/glimmercraft.ini").toStdString();
    const auto click = [](TSettingsForm& form) { form.OKButton->click(); };
    const auto enter = [](TSettingsForm& form) { pressKey(form.ComboBox1, Qt::Key_Return); };
    const std::pair<const char*, Action> rows[] = {{"OK", click}, {"Return", enter}};
    ports = {"COM1"};
    for (const auto& [name, act] : rows) {
        SCOPED_TRACE(name);
        // messages belongs to the fixture and keeps growing, so it is cleared for each row.
        messages.clear();
        auto form = makeForm(path);
        form->show();
        select(*form, "COM1");
        act(*form);
        EXPECT_EQ(messages, std::vector<std::string>{"Unable to write to " + path});
        EXPECT_TRUE(form->isVisible());
    }
}

// Each row gives the driver's connected state, the stored name and the operator's script. A
// connected driver sends S11 and its line is closed while the dialog is shown. An unconnected one
// sends nothing and its line stays open. A close box with a stored name reopens that port after
// one showing, while with nothing stored a close box only shows the dialog again.
TEST_F(SettingsFormTest, Reconnect)
{
    struct Row {
        const char* name;
        bool connected;
        std::optional<std::string> stored;
        std::vector<Action> script;
        bool openWhileChoosing;
        std::vector<std::string> sentBeforeChoosing;
        std::string reopened;
    };
    const Row rows[] = {
        {"connected, new port", true, "ttyS0", {okWith("ttyS5")}, false, {"S11"}, "ttyS5"},
        {"connected, close box", true, "ttyS0", {closeBox}, false, {"S11"}, "ttyS0"},
        // Identification failed: the line is open, but only Open closes it.
        {"not connected", false, "ttyS0", {okWith("ttyS2")}, true, {}, "ttyS2"},
        {"nothing stored", true, std::nullopt, {closeBox, okWith("ttyS2")}, false, {"S11"}, "ttyS2"},
    };
    ports = {"ttyS0", "ttyS2", "ttyS5"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(QString::fromStdString(iniPath));
        if (row.stored)
            store(*row.stored);

        // The line and the driver share one fake clock.
        auto clock = std::make_shared<FakeClock>();
        auto line = std::make_unique<FakeSerialLine>(clock);
        // The reference is taken before the line is moved into the driver, so the test can still
        // inspect it.
        FakeSerialLine& fake = *line;
        std::vector<std::string> driverMessages;
        TSLDriver driver(std::move(line), clock, [&](const std::string& m) { driverMessages.push_back(m); });
        std::string error;
        // This is the first of the two opens counted later; Reconnect makes the second.
        ASSERT_TRUE(fake.open("ttyS0", error));
        // The flags are set directly, to put the driver in each row's state without running a real
        // identification.
        driver.FConnected = row.connected;
        driver.FRemote = row.connected;
        // Canned replies for S0 and S12, so the reopened line can identify the device and set it
        // remote.
        fake.replyTo("S0", "A0113SN0042\n", 0, -1);
        fake.replyTo("S12", "A12\n", 0, -1);

        // What the line looked like while the operator chose.
        std::optional<bool> openWhileChoosing;
        std::vector<std::string> sentBeforeChoosing;
        std::vector<Action> script = row.script;
        // The first action is replaced by one that takes a snapshot of the line and then runs the
        // original action. The original is captured by value, since script.front() is overwritten.
        script.front() = [&, first = script.front()](TSettingsForm& form) {
            openWhileChoosing = fake.isOpen();
            sentBeforeChoosing = fake.commands();
            first(form);
        };

        auto form = makeForm();
        ModalScript modal(*form, script);
        // As the main window calls it.
        PortChooser& chooser = *form;
        chooser.Reconnect(driver);

        EXPECT_EQ(modal.showings(), static_cast<int>(row.script.size()));
        EXPECT_EQ(openWhileChoosing, row.openWhileChoosing);
        EXPECT_EQ(sentBeforeChoosing, row.sentBeforeChoosing);
        EXPECT_EQ(fake.openedName(), row.reopened);
        // One open by the test and one reopen, whichever port was chosen.
        EXPECT_EQ(fake.openCount(), 2);
        EXPECT_EQ(driver.FPortName, row.reopened);
        // After the reopen the driver must be connected and must have identified the model from
        // the canned S0 reply.
        EXPECT_TRUE(driver.FConnected);
        EXPECT_EQ(driver.FModel, "Glimmercraft light source");
        EXPECT_TRUE(driverMessages.empty());
    }
}
