/*
 * Holds a settings file in memory as lines that each keep their own ending, and answers reads by
 * scanning them with parse and find. Section and key names match without regard to ASCII case.
 * Each write edits the lines and saves the whole file through QSaveFile, restoring the previous
 * lines if saving fails. A file that exists but cannot be read leaves the object empty and makes
 * every save throw.
 */
#include "inifile.h"

#include "errors.h"
#include "exedir.h"

#include <QFile>
#include <QSaveFile>

#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view newLine = "\r\n";

// Only space and tab count as blanks, and a string of nothing else trims to empty.
std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// What a line of the file means.
struct Parsed {
    // Blank lines, lines starting with ";" and lines without "=" are other and ignored.
    enum Kind { other, section, entry } kind = other;
    std::string_view name; // section name or key, trimmed
    std::size_t valueStart = 0; // entry: offset of the value (after "=" and its blanks)
};

Parsed parse(std::string_view text)
{
    Parsed p;
    const auto t = trimmed(text);
    if (t.empty() || t.front() == ';')
        return p;
    if (t.front() == '[') {
        auto inner = t.substr(1);
        // Without a closing bracket the rest of the line is the name: "[abc" names section "abc".
        inner = inner.substr(0, inner.find(']'));
        p.kind = Parsed::section;
        p.name = trimmed(inner);
        return p;
    }
    // "=" is searched in the untrimmed text, so valueStart is an offset callers can apply to the
    // stored line. Only the first "=" splits, so "a=b=c" has key "a" and value "b=c".
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return p;
    p.kind = Parsed::entry;
    p.name = trimmed(text.substr(0, eq));
    const auto value = text.find_first_not_of(blanks, eq + 1);
    // A value of only blanks gives valueStart at the end, which is an empty value.
    p.valueStart = value == std::string_view::npos ? text.size() : value;
    return p;
}

bool parseInteger(std::string_view s, int& out)
{
    // No sign is allowed before "0x": "-0x1" goes to the decimal branch and fails at the "x".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Hexadecimal is read as a 32-bit pattern, so "0xFFFFFFFF" is -1.
        std::uint32_t v = 0;
        const auto digits = s.substr(2);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (ec != std::errc() || end != digits.data() + digits.size())
            return false;
        out = static_cast<int>(v);
        return true;
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // This check refuses a second sign such as "--5", which from_chars would otherwise accept
    // after the first one is stripped.
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return false;
    // Reading into long long lets "-2147483648" pass after negation, while "2147483648" fails the
    // range check below.
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

void checkNames(const std::string& section, const std::string& key, const std::string& value)
{
    // Names must parse back unchanged. A "]" or outer blanks in a section, or "=", a leading ";"
    // or "[" in a key, would read back differently, and a line break would split the line.
    if (section.empty() || hasLineBreak(section) || section.find(']') != std::string::npos
        || trimmed(section) != section)
        throw std::invalid_argument("Invalid section name \"" + section + "\"");
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string::npos || trimmed(key) != key
        || key.front() == ';' || key.front() == '[')
        throw std::invalid_argument("Invalid key \"" + key + "\"");
    if (hasLineBreak(value))
        throw std::invalid_argument("The value of \"" + key + "\" holds a line break");
}

} // namespace

IniFile::IniFile(std::string fullPath) : path_(std::move(fullPath))
{
    QFile file(QFile::decodeName(QByteArray::fromStdString(path_)));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadable_ = true;
        return;
    }
    const std::string_view all(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::size_t pos = 0;
    // Each line keeps its own ending (LF, CR LF or none on the last line), so save reproduces the
    // untouched lines byte for byte.
    while (pos < all.size()) {
        const auto lf = all.find('\n', pos);
        const auto end = lf == std::string_view::npos ? all.size() : lf;
        auto textEnd = end;
        // A CR moves into the ending only when an LF follows it.
        if (lf != std::string_view::npos && textEnd > pos && all[textEnd - 1] == '\r')
            --textEnd;
        lines_.push_back({std::string(all.substr(pos, textEnd - pos)),
                          lf == std::string_view::npos ? std::string() : std::string(all.substr(textEnd, end + 1 - textEnd))});
        pos = lf == std::string_view::npos ? all.size() : lf + 1;
    }
}

IniFile::Lookup IniFile::find(const std::string& section, const std::string& key) const
{
    Lookup result;
    bool inSection = false;
    bool inFirstSection = false;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        std::string_view text = lines_[i].text;
        // A UTF-8 byte order mark is skipped for parsing only, and the stored text keeps it.
        if (i == 0 && text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        const Parsed p = parse(text);
        if (p.kind == Parsed::section) {
            inSection = sameName(p.name, section);
            // Only the first section of a given name records sectionLine and lastEntryLine, so new
            // keys go there. A key is still found in any later section of that name.
            inFirstSection = inSection && result.sectionLine < 0;
            if (inFirstSection) {
                result.sectionLine = i;
                result.lastEntryLine = i;
            }
        } else if (p.kind == Parsed::entry && inSection) {
            if (inFirstSection)
                result.lastEntryLine = i;
            // The first matching key wins, and later duplicates are never read or written.
            if (result.keyLine < 0 && sameName(p.name, key))
                result.keyLine = i;
        }
    }
    return result;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const
{
    return find(section, key).keyLine >= 0;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const
{
    const int line = find(section, key).keyLine;
    std::string value = def;
    if (line >= 0) {
        const std::string_view text = lines_[line].text;
        // The value is trimmed on both sides, and the length cap applies to def too.
        value = std::string(trimmed(text.substr(parse(text).valueStart)));
    }
    if (value.size() > maxStringLength)
        value.resize(maxStringLength);
    return value;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int def) const
{
    int value = def;
    // value changes only when parsing succeeds, so "12abc" or an empty value yields def.
    if (valueExists(section, key) && parseInteger(readString(section, key, {}), value))
        return value;
    return def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const
{
    // Any nonzero integer is true, while a non-integer value such as "true" gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    checkNames(section, key, value);
    const std::vector<Line> before = lines_;
    const Lookup at = find(section, key);
    if (at.keyLine >= 0) {
        Line& line = lines_[at.keyLine];
        // Everything up to the value's start is kept, so the key's spacing and its line ending
        // stay as they were.
        line.text = line.text.substr(0, parse(line.text).valueStart) + value;
    } else {
        std::size_t insertAt = lines_.size();
        if (at.sectionLine < 0) {
            // An unterminated last line gets CR LF so the new header starts on its own line.
            if (!lines_.empty() && lines_.back().ending.empty())
                lines_.back().ending = newLine;
            lines_.push_back({"[" + section + "]", std::string(newLine)});
            insertAt = lines_.size();
        } else {
            Line& last = lines_[at.lastEntryLine];
            if (last.ending.empty())
                last.ending = newLine;
            // The key goes right after the first matching section's last entry, or after its
            // header when it has none.
            insertAt = static_cast<std::size_t>(at.lastEntryLine) + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), {key + "=" + value, std::string(newLine)});
    }
    try {
        save();
    } catch (...) {
        // The file on disk is unchanged, so the copy in memory must be too.
        lines_ = before;
        throw;
    }
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::save() const
{
    const std::string error = "Unable to write to " + path_;
    // A file that exists but could not be read would lose its content if written over.
    if (unreadable_)
        throw FileError(error);
    std::string content;
    for (const Line& line : lines_)
        content += line.text + line.ending;
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path_)));
    // Unbuffered, so a short write (a full disk) shows in write()'s count: a buffered QSaveFile
    // can lose the error of a partial flush and commit a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(error);
    if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
        // Discarding the temporary file leaves the target as it was.
        file.cancelWriting();
        throw FileError(error);
    }
    // Only commit replaces the target, so a failure before it leaves the old file intact.
    if (!file.commit())
        throw FileError(error);
}

std::string SettingsFileName()
{
    return GetExeDir() + "glimmercraft.ini";
}
