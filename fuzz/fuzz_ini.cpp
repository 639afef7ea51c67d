// Fuzz target: arbitrary text as the settings file and as the emulation file. Reads every key
// the console reads, checks the readers against each other, loads the four emulated channels
// from the text, then writes one fixed key and checks that it reads back and that nothing
// else in the file changed.

#include "fuzzsupport.h"
#include "inifile.h"
#include "sldriver.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Key {
    const char* section;
    const char* key;
};

// Every key of the settings file and of the emulation file.
const std::vector<Key> keysOfInterest = [] {
    std::vector<Key> keys = {
        {"COMPORT", "NAME"},        {"SETTINGS", "SERVICEVIEW"}, {"SETTINGS", "ERRLOG"},
        {"MainForm", "WindowState"}, {"MainForm", "Top"},         {"MainForm", "Left"},
        {"MainForm", "Edit1_Text"},
    };
    static const char* const channels[] = {"1", "2", "3", "4"};
    for (const char* channel : channels) {
        for (const char* flag : {"TEC_GOOD", "SLD_GOOD", "LIMIT", "SLD_ERROR", "MODE"})
            keys.push_back({channel, flag});
    }
    return keys;
}();

// The writes the console makes (port dialog, window state) and one to an emulation section.
struct Write {
    const char* section;
    const char* key;
    const char* value;
};
constexpr std::array<Write, 4> writes = {{
    {"COMPORT", "NAME", "COM7"},
    {"MainForm", "Top", "-120"},
    {"MainForm", "Edit1_Text", ""},
    {"3", "MODE", "0x10"},
}};

// What one key reads as, through every reader.
struct Reading {
    bool exists;
    std::string text;
    int intDef0, intDef1;
    bool boolDefFalse, boolDefTrue;
    bool operator==(const Reading&) const = default;
};

const std::string absent = "\x01 absent";

Reading readKey(const IniFile& ini, const Key& k)
{
    return {ini.valueExists(k.section, k.key),  ini.readString(k.section, k.key, absent),
            ini.readInteger(k.section, k.key, 0), ini.readInteger(k.section, k.key, 1),
            ini.readBool(k.section, k.key, false), ini.readBool(k.section, k.key, true)};
}

bool isDigits(std::string_view s, bool hex)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
}

// An integer as the settings file writes one: decimal with an optional sign, or "0x" + hex digits.
bool looksLikeInteger(std::string_view s)
{
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return isDigits(s.substr(2), true);
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    return isDigits(s, false);
}

void checkReading(const Key& k, const Reading& r)
{
    const std::string where = std::string(k.section) + "/" + k.key;
    if (!r.exists && r.text != absent)
        fuzzFail(where + ": a missing key read as \"" + r.text + "\"");
    if (r.exists && r.text.size() > IniFile::maxStringLength)
        fuzzFail(where + ": string longer than " + std::to_string(IniFile::maxStringLength));
    if (r.text.find('\n') != std::string::npos)
        fuzzFail(where + ": string holds a line feed");
    // Read with two defaults, an integer is either the same value twice or each default.
    const bool parsed = r.intDef0 == r.intDef1;
    if (!parsed && !(r.intDef0 == 0 && r.intDef1 == 1))
        fuzzFail(where + ": readInteger gave neither a value nor its default");
    if (parsed && !(r.exists && looksLikeInteger(r.text)))
        fuzzFail(where + ": \"" + r.text + "\" read as the integer " + std::to_string(r.intDef0));
    if (r.boolDefFalse != (r.intDef0 != 0) || r.boolDefTrue != (r.intDef1 != 0))
        fuzzFail(where + ": readBool disagrees with readInteger");
}

// The emulated instrument's flags, by their keys in the emulation file.
struct FlagKey {
    const char* key;
    bool TSLDChannel::*flag;
};
constexpr std::array<FlagKey, 5> flagKeys = {{
    {"TEC_GOOD", &TSLDChannel::FTecGood},
    {"SLD_GOOD", &TSLDChannel::FSldGood},
    {"LIMIT", &TSLDChannel::FLimit},
    {"SLD_ERROR", &TSLDChannel::FSldError},
    {"MODE", &TSLDChannel::FMode},
}};

// Loads every channel from the file as the emulated instrument does, starting once from the
// channel's own flags and once from their opposites: each flag must come out as readBool
// gives it with the flag's value before the load as its default.
void checkEmulatedChannels(const std::string& path, const IniFile& ini)
{
    TSLDriver driver(std::make_unique<ScriptedLine>(std::vector<std::string>{}), std::make_shared<InstantClock>());
    driver.FEmulationFile = path;
    for (const bool invert : {false, true}) {
        for (int n = 1; n <= 4; ++n) {
            TSLDChannel& channel = driver.FChannels[static_cast<std::size_t>(n - 1)];
            std::array<bool, flagKeys.size()> defaults{};
            for (std::size_t i = 0; i < flagKeys.size(); ++i) {
                if (invert)
                    channel.*flagKeys[i].flag = !(channel.*flagKeys[i].flag);
                defaults[i] = channel.*flagKeys[i].flag;
            }
            driver.LoadEmulatedChannel(n);
            for (std::size_t i = 0; i < flagKeys.size(); ++i) {
                const std::string section = std::to_string(n);
                if (channel.*flagKeys[i].flag != ini.readBool(section, flagKeys[i].key, defaults[i]))
                    fuzzFail("LoadEmulatedChannel(" + section + ") read " + flagKeys[i].key + " differently");
            }
        }
    }
}

std::size_t countLineFeeds(std::string_view s)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// The file after the write differs from the one before only in the written key's line, or
// by lines added (the entry, maybe its section, maybe a line end for a last line without one).
void checkOnlyKeyChanged(const std::string& before, const std::string& after, const Write& w, bool existed)
{
    const std::size_t limit = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < limit - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::string_view removed = std::string_view(before).substr(prefix, before.size() - prefix - suffix);
    const std::string_view added = std::string_view(after).substr(prefix, after.size() - prefix - suffix);
    if (existed) {
        if (countLineFeeds(removed) != 0 || countLineFeeds(added) != 0)
            fuzzFail("replacing a value changed more than its line");
        return;
    }
    const std::size_t mostAdded = std::string("\r\n[]\r\n=\r\n").size() + std::string(w.section).size()
        + std::string(w.key).size() + std::string(w.value).size();
    if (!removed.empty())
        fuzzFail("adding a key removed bytes");
    if (countLineFeeds(added) < 1 || countLineFeeds(added) > 3 || added.size() > mostAdded)
        fuzzFail("adding a key added more than its entry and section");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzDir() + "glimmercraft.ini";
    const std::string content(reinterpret_cast<const char*>(data), size);
    writeWholeFile(path, content);

    std::vector<Reading> before;
    {
        const IniFile ini(path);
        for (const Key& k : keysOfInterest) {
            before.push_back(readKey(ini, k));
            checkReading(k, before.back());
        }
        checkEmulatedChannels(path, ini);
    }

    const Write& w = writes[size % writes.size()];
    IniFile ini(path);
    const bool existed = ini.valueExists(w.section, w.key);
    ini.writeString(w.section, w.key, w.value);
    if (ini.readString(w.section, w.key, absent) != w.value)
        fuzzFail("a written value does not read back from memory");

    const IniFile reread(path);
    if (reread.readString(w.section, w.key, absent) != w.value)
        fuzzFail("a written value does not read back from the file");
    for (std::size_t i = 0; i < keysOfInterest.size(); ++i) {
        const Key& k = keysOfInterest[i];
        if (std::string_view(k.section) == w.section && std::string_view(k.key) == w.key)
            continue;
        if (!(readKey(reread, k) == before[i]))
            fuzzFail(std::string("writing ") + w.section + "/" + w.key + " changed " + k.section + "/" + k.key);
    }
    checkOnlyKeyChanged(content, readWholeFile(path), w, existed);
    return 0;
}
