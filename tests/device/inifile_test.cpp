/*
 * Tests IniFile against real files in a temporary folder. Writes are checked byte for byte against
 * the expected file. Reads are checked for how integers, booleans and strings are parsed and
 * defaulted. Failures are checked to leave both the disk and the object as they were. The fixture
 * owns the folder and builds paths in it, the helpers move raw bytes through QFile, and the
 * parameterised write suite runs one table row per test.
 */
#include "errors.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// Returns "<missing>" when the file cannot be opened, so a test that expects content fails visibly
// instead of comparing against an empty string.
std::string readBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

// Writes the bytes exactly as given, with no line-ending translation, and fails the test if the
// file cannot be opened or not every byte is written.
void writeBytes(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // The default name is the settings file every test uses; other names build sibling paths in
    // the same temporary folder.
    std::string path(const std::string& name = "glimmercraft.ini") const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would still show up.
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    QTemporaryDir dir_;
};

// --- Writing: the file before, one write, the file after, byte for byte. ---

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file
    std::string section, key, value;
    // The full expected file contents after the single write.
    std::string after;
};

// The rows show the write rules. Sections and keys match regardless of case. A replaced value
// keeps the line's indentation, key spelling, spacing around '=' and line ending, but drops
// trailing spaces. New lines always end in CRLF, and a new key goes right after the section's last
// entry, ahead of trailing comments and blank lines. An unterminated last line gets CRLF first.
// With duplicate sections, an existing key is replaced where it stands and a new key goes to the
// first.
const std::vector<WriteCase> writeCases = {
    {"MissingFileIsCreated", std::nullopt, "COMPORT", "NAME", "COM3", "[COMPORT]\r\nNAME=COM3\r\n"},
    {"EmptyFileGetsSection", "", "MainForm", "Top", "5", "[MainForm]\r\nTop=5\r\n"},
    {"ReplacedInPlaceKeepingSpacingCaseAndEndings",
     "; settings\r\n[MainForm]\r\n  top =  5  \nLeft=1\n\n[COMPORT]\r\nNAME=COM1",
     "MAINFORM", "TOP", "-7",
     "; settings\r\n[MainForm]\r\n  top =  -7\nLeft=1\n\n[COMPORT]\r\nNAME=COM1"},
    {"ReplacedOnLastLineWithoutEnding", "[COMPORT]\r\nNAME=COM1", "comport", "name", "ttyUSB0",
     "[COMPORT]\r\nNAME=ttyUSB0"},
    {"EmptyValueReplaced", "[a]\r\nk=\r\n", "a", "k", "x", "[a]\r\nk=x\r\n"},
    {"NewKeyAfterLastEntryBeforeClosingComment",
     "[A]\r\nx=1\r\n; note\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "a", "z", "3",
     "[A]\r\nx=1\r\nz=3\r\n; note\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
    {"NewKeyInSectionWithoutEntriesFollowsHeader", "[A]\n; note\n[B]\n", "A", "k", "1",
     "[A]\nk=1\r\n; note\n[B]\n"},
    {"NewKeyAfterEntryWithoutEnding", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
    {"NewKeyAfterHeaderWithoutEnding", "[A]", "A", "y", "2", "[A]\r\ny=2\r\n"},
    {"NewSectionAtEndOfFile", "[A]\nx=1\n\n; end\n", "B", "k", "v", "[A]\nx=1\n\n; end\n[B]\r\nk=v\r\n"},
    {"NewSectionAfterLastLineWithoutEnding", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\r\n[B]\r\nk=v\r\n"},
    {"CommentedKeyIsNotTheKey", "[A]\r\n;k=1\r\n", "A", "k", "2", "[A]\r\nk=2\r\n;k=1\r\n"},
    {"KeyOfAnotherSectionIsNotTheKey", "[A]\r\nk=1\r\n[B]\r\n", "B", "k", "2", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n"},
    {"DuplicateSectionValueReplacedWhereItStands", "[a]\r\nx=1\r\n[b]\r\n[A]\r\ny=2\r\n", "a", "y", "3",
     "[a]\r\nx=1\r\n[b]\r\n[A]\r\ny=3\r\n"},
    {"DuplicateSectionNewKeyGoesToTheFirst", "[a]\r\nx=1\r\n[b]\r\n[A]\r\ny=2\r\n", "a", "z", "3",
     "[a]\r\nx=1\r\nz=3\r\n[b]\r\n[A]\r\ny=2\r\n"},
    {"ByteOrderMarkBeforeFirstSection", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2", "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
};

// gtest prints a parameter through this, so failure messages show the case name rather than the
// raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniWrite : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, FileAfterOneWrite)
{
    const WriteCase& c = GetParam();
    if (c.before)
        writeBytes(path(), *c.before);
    // Without a before text no file exists, so the object starts from a missing file; otherwise
    // the file is prepared first so construction loads those bytes.
    IniFile ini(path());
    ini.writeString(c.section, c.key, c.value);
    EXPECT_EQ(readBytes(path()), c.after);
    // What was written reads back, through the object and through a fresh load.
    EXPECT_EQ(ini.readString(c.section, c.key, "def"), c.value);
    // A fresh object proves the value reached the disk and is not only held in memory.
    EXPECT_EQ(IniFile(path()).readString(c.section, c.key, "def"), c.value);
}

// The case name becomes the test name suffix, e.g.
// Cases/IniWrite.FileAfterOneWrite/EmptyValueReplaced.
INSTANTIATE_TEST_SUITE_P(Cases, IniWrite, ::testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sections keep the order and spelling of their first write. The "mainform"/"left" write lands in
// the MainForm section created earlier, and the second Top write replaces -12 in place instead of
// adding a line.
TEST_F(IniFileTest, SeveralWritesBuildSectionsInOrder)
{
    IniFile ini(path());
    ini.writeInteger("MainForm", "WindowState", 0);
    ini.writeInteger("MainForm", "Top", -12);
    ini.writeString("COMPORT", "NAME", "COM3");
    ini.writeInteger("mainform", "left", 40);
    ini.writeInteger("MainForm", "Top", 2147483647);
    EXPECT_EQ(readBytes(path()),
              "[MainForm]\r\nWindowState=0\r\nTop=2147483647\r\nleft=40\r\n[COMPORT]\r\nNAME=COM3\r\n");
}

TEST_F(IniFileTest, WriteRefusesWhatWouldBreakTheLineStructure)
{
    writeBytes(path(), "[A]\r\nk=1\r\n");
    IniFile ini(path());
    // Each row is section, key, value. Every one would split a line, start a comment or section
    // header, or make the key unreadable, so each write must throw std::invalid_argument.
    const std::vector<std::vector<std::string>> bad = {
        {"A", "k", "1\r\n[B]"}, {"A", "k", "x\ny"}, {"A", "k=v", "1"}, {"A", "", "1"}, {"A", " k", "1"},
        {"A", ";k", "1"},      {"A", "[k", "1"},    {"A]", "k", "1"}, {"", "k", "1"}, {"A\n", "k", "1"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b[0] + "/" + b[1] + "/" + b[2]);
        EXPECT_THROW(ini.writeString(b[0], b[1], b[2]), std::invalid_argument);
    }
    // Rejected writes leave the file as it was.
    EXPECT_EQ(readBytes(path()), "[A]\r\nk=1\r\n");
}

// --- Reading ---

const char* const readFile = "; hand edited\r\n"
                             "orphan=1\r\n"
                             "[settings]\r\n"
                             " ServiceView = 0x1 \r\n"
                             "ERRLOG=yes\r\n"
                             "dec=-12\r\n"
                             "plus=+7\r\n"
                             "hex=0XfF\r\n"
                             "hexneg=0xFFFFFFFF\r\n"
                             "hexbig=0x100000000\r\n"
                             "hexbare=0x\r\n"
                             "minushex=-0x10\r\n"
                             "max=2147483647\r\n"
                             "min=-2147483648\r\n"
                             "over=2147483648\r\n"
                             "blank=\r\n"
                             "inner=1 2\r\n"
                             "float=1.5\r\n"
                             "signs=+-1\r\n"
                             "text = a = b \r\n"
                             ";commented=5\r\n"
                             "[Other]\r\n"
                             "dec=99\r\n";

struct IntCase {
    const char* key;
    // The default passed to readInteger, returned whenever the value is missing or not an integer.
    int def;
    int expected;
};

TEST_F(IniFileTest, ReadInteger)
{
    writeBytes(path(), readFile);
    const IniFile ini(path());
    // Integers accept an optional sign, surrounding spaces and a 0x/0X hex prefix. Hex takes 32
    // bits and wraps, so 0xFFFFFFFF reads as -1. Everything else gives the default: 0x100000000, a
    // bare 0x, a negated hex, 2147483648, blank, inner spaces, a fraction, two signs or a word.
    // Lines before the first section and commented lines are not keys.
    const std::vector<IntCase> cases = {
        {"serviceview", -1, 1},      {"ServiceView", -1, 1},  {"ERRLOG", 33, 33},    {"dec", 0, -12},
        {"plus", 0, 7},              {"hex", 0, 255},         {"hexneg", 0, -1},     {"hexbig", 5, 5},
        {"hexbare", 5, 5},           {"minushex", 5, 5},      {"max", 0, 2147483647}, {"min", 0, -2147483647 - 1},
        {"over", 5, 5},              {"blank", 5, 5},         {"inner", 5, 5},       {"float", 5, 5},
        {"signs", 5, 5},             {"missing", 8, 8},       {"commented", 8, 8},   {"orphan", 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.readInteger("SETTINGS", c.key, c.def), c.expected);
    }
    // The same key name in another section reads that section's own value.
    EXPECT_EQ(ini.readInteger("other", "DEC", 0), 99);
    EXPECT_EQ(ini.readInteger("Nowhere", "dec", 3), 3);
}

// Booleans go through the integer rules: any integer but 0 is true, and anything that is not an
// integer yields the default.
TEST_F(IniFileTest, ReadBoolIsAnInteger)
{
    writeBytes(path(), readFile);
    const IniFile ini(path());
    EXPECT_TRUE(ini.readBool("settings", "serviceview", false)); // "0x1"
    EXPECT_FALSE(ini.readBool("settings", "errlog", false)); // "yes" is not an integer
    EXPECT_TRUE(ini.readBool("settings", "errlog", true));
    EXPECT_TRUE(ini.readBool("settings", "dec", false)); // any integer but 0
    EXPECT_FALSE(ini.readBool("settings", "missing", false));
    EXPECT_TRUE(ini.readBool("settings", "missing", true));
}

TEST_F(IniFileTest, ReadStringAndValueExists)
{
    writeBytes(path(), readFile);
    const IniFile ini(path());
    EXPECT_EQ(ini.readString("SETTINGS", "serviceview", "d"), "0x1");
    // Spaces around the value are trimmed, but an '=' inside it stays part of the value.
    EXPECT_EQ(ini.readString("settings", "text", "d"), "a = b");
    EXPECT_EQ(ini.readString("settings", "blank", "d"), "");
    EXPECT_EQ(ini.readString("settings", "missing", "d"), "d");
    // An empty value still exists; only keys that are absent, commented, outside any section or in
    // an unknown section do not.
    EXPECT_TRUE(ini.valueExists("Settings", "BLANK"));
    EXPECT_FALSE(ini.valueExists("Settings", "missing"));
    EXPECT_FALSE(ini.valueExists("Settings", "commented"));
    EXPECT_FALSE(ini.valueExists("Settings", "orphan"));
    EXPECT_FALSE(ini.valueExists("Nowhere", "dec"));
}

TEST_F(IniFileTest, StringsAreCutTo2047Characters)
{
    const std::string exact(2047, 'x');
    const std::string longer = std::string(2047, 'y') + "zzz";
    // 2047 'x' fits exactly, while the longer value has 2050 characters.
    writeBytes(path(), "[A]\r\nexact=" + exact + "\r\nlonger=" + longer + "\r\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString("A", "exact", ""), exact);
    EXPECT_EQ(ini.readString("A", "longer", ""), std::string(2047, 'y'));
    // The default goes through the same cut, so a long default also comes back with 2047
    // characters.
    EXPECT_EQ(ini.readString("A", "missing", longer), std::string(2047, 'y'));
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreated)
{
    const IniFile ini(path());
    EXPECT_FALSE(ini.valueExists("COMPORT", "NAME"));
    EXPECT_EQ(ini.readString("COMPORT", "NAME", "none"), "none");
    EXPECT_EQ(ini.readInteger("MainForm", "Top", 17), 17);
    EXPECT_FALSE(ini.readBool("SETTINGS", "SERVICEVIEW", false));
    // Reading alone must not create the file.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
}

// --- Failures ---

TEST_F(IniFileTest, RefusedWriteNamesTheFile)
{
    // The parent of the settings file is a regular file, so nothing can be created there.
    writeBytes(path("plain"), "not a folder");
    // The target's parent is a regular file, so no settings file can be created under it.
    const std::string target = path("plain") + "/glimmercraft.ini";
    IniFile ini(target);
    try {
        ini.writeInteger("MainForm", "Top", 1);
        FAIL() << "no exception";
    } catch (const FileError& e) {
        // The message names the full target path.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + target);
    }
    EXPECT_EQ(readBytes(path("plain")), "not a folder");
}

TEST_F(IniFileTest, FolderInPlaceOfTheFileIsNeitherReadNorReplaced)
{
    // Creates a folder at the settings file's own path.
    ASSERT_TRUE(QDir(QString::fromStdString(path())).mkpath("."));
    IniFile ini(path());
    // The folder cannot be read as settings, so the default comes back.
    EXPECT_EQ(ini.readInteger("A", "k", 4), 4);
    EXPECT_THROW(ini.writeInteger("A", "k", 1), FileError);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).isDir());
}

// Restores the file-size limit and SIGXFSZ handling of the process.
class FileSizeLimit {
public:
    // Saves the current limit and ignores SIGXFSZ, so a write past the limit fails with an error
    // instead of ending the process. It then lowers only the soft limit to the given byte count;
    // ok_ records whether setrlimit succeeded.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the handler, so no write in between can raise SIGXFSZ under
        // the default handler while the low limit still holds.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(IniFileTest, SaveThatRunsOutOfSpaceLeavesTheOldFileWhole)
{
    const std::string old = "; keep me\r\n[MainForm]\r\nTop=5\r\n";
    writeBytes(path(), old);
    IniFile ini(path());
    {
        // Writes beyond 64 bytes fail as on a full disk, even for root.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        // The 500-character value pushes the saved file past 64 bytes, so the save fails partway.
        EXPECT_THROW(ini.writeString("MainForm", "Edit1_Text", std::string(500, '7')), FileError);
    }
    // The limit was lifted when its scope ended, so these checks and the later write run
    // unlimited.
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_EQ(entries(), QStringList{"glimmercraft.ini"}); // no temporary file left behind
    // The object still holds what is on disk: the next write starts from the old content.
    EXPECT_FALSE(ini.valueExists("MainForm", "Edit1_Text"));
    ini.writeInteger("MainForm", "Left", 3);
    // The new key follows Top=5 in the old content, with no trace of the failed value.
    EXPECT_EQ(readBytes(path()), old + "Left=3\r\n");
}

} // namespace
