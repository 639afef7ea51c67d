/*
 * Parses one text line of the simulator's control input into a ControlCommand and builds the help
 * text. The line is split into words at spaces, tabs, CR and LF. The first word picks the command,
 * and the word count must match that command exactly, otherwise the line ends as an "unknown
 * command" result. Numbers must be whole words parsed by from_chars, and switches take on, 1, off
 * or 0. A blank line gives a default-constructed ControlCommand.
 */
#include "controlcommand.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace {

// An empty or all-whitespace line gives no words, and "  fault silence on\r\n" gives three.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && !(line[j] == ' ' || line[j] == '\t' || line[j] == '\r' || line[j] == '\n'))
            ++j;
        // This check skips the empty word left by trailing whitespace.
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool toInt(std::string_view s, int& v)
{
    // from_chars accepts a leading minus but not a plus or spaces, and out-of-range values set an
    // error. Requiring end to reach the word's end rejects input such as "12x".
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && end == s.data() + s.size();
}

bool toOnOff(std::string_view s, bool& on)
{
    if (s == "on" || s == "1") {
        on = true;
        return true;
    }
    if (s == "off" || s == "0") {
        on = false;
        return true;
    }
    return false;
}

ControlCommand invalid(std::string message)
{
    ControlCommand c;
    c.kind = ControlCommand::Kind::invalid;
    c.message = std::move(message);
    return c;
}

}  // namespace

ControlCommand parseControlCommand(std::string_view line)
{
    using Kind = ControlCommand::Kind;
    const auto w = words(line);
    ControlCommand c;
    if (w.empty())
        return c;
    const std::string_view verb = w[0];
    // "help now" fails the count check and falls through to the unknown-command result.
    if ((verb == "help" || verb == "local" || verb == "hangup") && w.size() == 1) {
        c.kind = verb == "help" ? Kind::help : verb == "local" ? Kind::local : Kind::hangup;
        return c;
    }
    if (verb == "fault" && w.size() == 3) {
        const auto f = faultFromName(w[1]);
        if (!f)
            return invalid("unknown fault: " + std::string(w[1]));
        if (!toOnOff(w[2], c.on))
            return invalid("expected on or off: " + std::string(w[2]));
        c.kind = Kind::fault;
        c.fault = *f;
        return c;
    }
    if (verb == "set" && w.size() == 4) {
        if (!toInt(w[1], c.channel) || !toInt(w[2], c.parameter) || !toInt(w[3], c.value))
            return invalid("usage: set CHANNEL PARAMETER VALUE");
        c.kind = Kind::set;
        return c;
    }
    if (verb == "error" && w.size() == 3) {
        if (!toInt(w[1], c.channel) || !toOnOff(w[2], c.on))
            return invalid("usage: error CHANNEL on|off");
        c.kind = Kind::error;
        return c;
    }
    // The message quotes the raw line, whitespace included.
    return invalid("unknown command: " + std::string(line) + " (try help)");
}

std::string controlHelp()
{
    std::ostringstream s;
    s << "commands:\n"
         "  help                      this text\n"
         "  fault NAME on|off         switch a fault\n"
         "  local                     switch to local control, as from the front panel\n"
         "  hangup                    drop the line, as an unplugged adapter\n"
         "  set C P VALUE             front-panel setting: P 3 LIMIT (0.1 mA), 4 T_SET (Ohm), 5 I_PD_SET (uA)\n"
         "  error C on|off            raise or clear the SLD error of channel C\n"
         "faults:\n";
    // Each fault name is padded to ten columns so the descriptions line up.
    for (const FaultInfo& info : faultTable)
        s << "  " << info.name << std::string(10 - info.name.size(), ' ') << info.description << '\n';
    return s.str();
}
