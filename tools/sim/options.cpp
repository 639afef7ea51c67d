/*
 * Turns the program's arguments into SimOptions, starting from the defaults in SimOptions and
 * InstrumentConfig and giving up at the first bad word with a one-line error. Numbers go through
 * toNumber. The usage text takes its fault names from faultTable, the same table faultFromName
 * searches.
 */
#include "options.h"

#include <charconv>
#include <sstream>

namespace {

// Longest accepted reply latency: a minute is already far beyond any time-out of the console.
constexpr long long maxLatencyMs = 60000;

// from_chars takes no '+' or leading blanks, and the end check rejects trailing text: "5ms" and "
// 5" fail, as does "10" for a range of 0 to 9.
bool toNumber(const std::string& s, long long lo, long long hi, long long& v)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && v >= lo && v <= hi;
}

}  // namespace

std::optional<SimOptions> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    SimOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // A flag without a value; parsing goes on, so a bad argument after --help still fails.
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        if (!name.starts_with("--")) {
            error = "unexpected argument: " + name;
            return std::nullopt;
        }
        // With "--name=value" the value may be empty: "--link=" or "--log=" gives an empty path,
        // meaning no symlink or standard error.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        } else if (i + 1 < args.size()) {
            value = args[++i];
            hasValue = true;
        }
        // Only an option that is the last word lands here, so a lone unknown "--x" is reported as
        // needing a value, not as unknown.
        if (!hasValue) {
            error = name + " needs a value";
            return std::nullopt;
        }

        long long n = 0;
        if (name == "--model") {
            if (value.size() != 1) {
                error = "--model takes one character";
                return std::nullopt;
            }
            o.instrument.model = value[0];
        } else if (name == "--channels") {
            if (!toNumber(value, 0, Instrument::maxChannels, n)) {
                error = "--channels takes 0 to 9";
                return std::nullopt;
            }
            o.instrument.channels = static_cast<int>(n);
        } else if (name == "--version") {
            if (!toNumber(value, 0, 9, n)) {
                error = "--version takes one digit";
                return std::nullopt;
            }
            o.instrument.version = static_cast<int>(n);
        } else if (name == "--serial") {
            o.instrument.serial = value;
        } else if (name == "--latency") {
            if (!toNumber(value, 0, maxLatencyMs, n)) {
                error = "--latency takes 0 to 60000 ms";
                return std::nullopt;
            }
            o.latency = std::chrono::milliseconds(n);
        } else if (name == "--link") {
            o.linkPath = value;
        } else if (name == "--log") {
            o.logPath = value;
        } else if (name == "--fault") {
            const auto f = faultFromName(value);
            if (!f) {
                error = "unknown fault: " + value;
                return std::nullopt;
            }
            // Repeats are kept; switching the same fault on twice does no harm.
            o.faults.push_back(*f);
        } else if (name == "--seed") {
            // Parsed straight into the unsigned seed, so a leading '-' fails.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.instrument.seed);
            if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) {
                error = "--seed takes a non-negative integer";
                return std::nullopt;
            }
        } else {
            // The name has lost any "=value" part, and a separate value word was already consumed.
            error = "unknown option: " + name;
            return std::nullopt;
        }
    }
    return o;
}

std::string usageText()
{
    std::ostringstream s;
    s << "usage: glimmercraft-sim [options]\n"
         "Plays a Glimmercraft light source on a pseudo-terminal; prints the terminal's path first.\n"
         "  --model CODE     model code character (default 1; the console accepts 1 and 5)\n"
         "  --channels N     SLD channels, 0 to 9 (default 1)\n"
         "  --version D      firmware version digit (default 1)\n"
         "  --serial TEXT    serial number, cut or blank-padded to 6 characters (default SIM001)\n"
         "  --latency MS     delay before every reply (default 0)\n"
         "  --link PATH      also make a symlink PATH to the terminal; removed at exit\n"
         "  --fault NAME     start with a fault switched on (repeatable):";
    for (const FaultInfo& info : faultTable)
        s << ' ' << info.name;
    s << "\n"
         "  --log FILE       log received lines to FILE (default standard error)\n"
         "  --seed N         seed of the noise and garbage (default 1)\n"
         "Ends on SIGINT or SIGTERM. Type help on standard input for the run-time commands.\n";
    return s.str();
}
