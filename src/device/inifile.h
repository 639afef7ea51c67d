#pragma once

#include <string>
#include <vector>

// A private-profile (INI) file of 8-bit text, read once when constructed and saved on every write.
//
// Reading rules:
// - "[name]" starts a section; "key=value" is an entry; a line whose first non-blank character
//   is ";" is a comment; any other line is ignored. A UTF-8 byte-order mark before the first
//   line is ignored.
// - Section and key names compare without regard to ASCII case; blanks (spaces, tabs) around
//   section names, keys and values are trimmed.
// - Where a section or key occurs more than once, the first occurrence counts.
// - A missing or unreadable file reads as empty: every read yields its default.
//
// Writing rules:
// - A key that exists gets its new value on its own line: the text up to the "=" and the blanks
//   after it, and the line's own ending, stay as they were. No other byte of the file changes.
// - A new key goes directly after the last entry of its section (after the section's header
//   when it has none), so comments and blank lines that close the section stay in front of the
//   next section header.
// - A missing section is added at the end of the file; a missing file is created.
// - New lines end with CR LF. Nothing is ever deleted.
// - Every write replaces the file in one rename of a temporary file from the same folder, so
//   the file is never left half written. A save that fails throws FileError
//   ("Unable to write to " + full path) and leaves the file on disk as it was.
class IniFile {
public:
    // Longest string readString returns.
    static constexpr std::size_t maxStringLength = 2047;

    explicit IniFile(std::string fullPath);

    const std::string& fileName() const { return path_; }

    bool valueExists(const std::string& section, const std::string& key) const;

    // The key's value with surrounding blanks trimmed, cut to maxStringLength characters;
    // def when the key is absent.
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;

    // A decimal integer with an optional sign, or a hexadecimal one written "0x…" / "0X…",
    // within 32 bits; def for anything else, including an absent key.
    int readInteger(const std::string& section, const std::string& key, int def) const;

    // An integer: 0 is false, any other integer true; def when the value is not an integer.
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Store the value and save the file. Throws std::invalid_argument for a name or value that
    // would break the line structure (a line break anywhere, "=" in a key, "]" in a section name,
    // a key or section name that is empty or would read back differently), and FileError when
    // the save fails.
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // Stores the integer in decimal.
    void writeInteger(const std::string& section, const std::string& key, int value);

private:
    // One line of the file as it stands on disk: its text and its own line ending
    // ("\r\n", "\n", or none for a last line without one).
    struct Line {
        std::string text;
        std::string ending;
    };

    struct Lookup {
        int sectionLine = -1; // header line of the first matching section
        int lastEntryLine = -1; // last entry of that section, or its header
        int keyLine = -1; // the line holding the key
    };

    Lookup find(const std::string& section, const std::string& key) const;
    void save() const;

    std::string path_;
    std::vector<Line> lines_;
    bool unreadable_ = false; // the file exists but could not be read: never overwrite it
};

// The settings file's full name: GetExeDir() + "glimmercraft.ini".
std::string SettingsFileName();
