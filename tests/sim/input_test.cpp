/*
 * Tests the simulator's input side: LineSplitter cuts serial bytes into command lines,
 * parseControlCommand reads the run-time commands that arrive on standard input, and parseOptions
 * reads the command line. Each test is a table of inputs with the result expected for each.
 */
#include "controlcommand.h"
#include "linesplitter.h"
#include "options.h"

#include <gtest/gtest.h>

namespace {

// CR, LF and CR LF each end a line, and empty lines are dropped. A partial line waits for later
// chunks. A line of 256 characters is kept, but one of 300 is dropped whole, and the line after it
// still comes through.
TEST(LineSplitter, CutsAtLineFeedsAndCarriageReturns)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"LF", {"S0\nS10\n"}, {"S0", "S10"}},
        {"CR", {"S0\rS10\r"}, {"S0", "S10"}},
        {"CR LF", {"S0\r\nS10\r\n"}, {"S0", "S10"}},
        {"across writes", {"S", "2", "0\n#S", "AB\n"}, {"S20", "#SAB"}},
        {"no end yet", {"S20"}, {}},
        {"empty lines", {"\n\r\n\nS0\n"}, {"S0"}},
        {"overlong dropped whole", {std::string(300, 'x') + "\nS0\n"}, {"S0"}},
        {"longest kept", {std::string(256, 'y') + "\n"}, {std::string(256, 'y')}},
    };
    for (const Case& c : cases) {
        // A new splitter for each case, so no partial line leaks into the next case.
        LineSplitter splitter;
        std::vector<std::string> lines;
        for (const std::string& chunk : c.chunks)
            for (std::string& line : splitter.feed(chunk))
                lines.push_back(std::move(line));
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// Leading blanks and a trailing CR are ignored, and "on", "off" and "1" are accepted as switch
// words. Fields that a kind does not use must stay at their defaults: silence, false and zeros.
// For an invalid line only the kind and a non-empty message are checked. An extra word after
// "hangup" is invalid, and so is an instrument command such as "S0".
TEST(ControlCommand, ParsesTheStdinCommands)
{
    using Kind = ControlCommand::Kind;
    struct Case {
        const char* line;
        Kind kind;
        Fault fault;
        bool on;
        int channel, parameter, value;
    };
    const Case cases[] = {
        {"", Kind::none, Fault::silence, false, 0, 0, 0},
        {"help", Kind::help, Fault::silence, false, 0, 0, 0},
        {"  fault silence on\r", Kind::fault, Fault::silence, true, 0, 0, 0},
        {"fault split off", Kind::fault, Fault::split, false, 0, 0, 0},
        {"fault late 1", Kind::fault, Fault::late, true, 0, 0, 0},
        {"local", Kind::local, Fault::silence, false, 0, 0, 0},
        {"hangup", Kind::hangup, Fault::silence, false, 0, 0, 0},
        {"set 2 3 900", Kind::set, Fault::silence, false, 2, 3, 900},
        {"error 1 on", Kind::error, Fault::silence, true, 1, 0, 0},
        {"fault bogus on", Kind::invalid, Fault::silence, false, 0, 0, 0},
        {"fault nolf maybe", Kind::invalid, Fault::silence, false, 0, 0, 0},
        {"set 1 3", Kind::invalid, Fault::silence, false, 0, 0, 0},
        {"set 1 3 x9", Kind::invalid, Fault::silence, false, 0, 0, 0},
        {"hangup now", Kind::invalid, Fault::silence, false, 0, 0, 0},
        {"S0", Kind::invalid, Fault::silence, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ControlCommand cmd = parseControlCommand(c.line);
        EXPECT_EQ(cmd.kind, c.kind) << c.line;
        if (cmd.kind == Kind::invalid) {
            EXPECT_FALSE(cmd.message.empty()) << c.line;
            continue;
        }
        EXPECT_EQ(cmd.fault, c.fault) << c.line;
        EXPECT_EQ(cmd.on, c.on) << c.line;
        EXPECT_EQ(cmd.channel, c.channel) << c.line;
        EXPECT_EQ(cmd.parameter, c.parameter) << c.line;
        EXPECT_EQ(cmd.value, c.value) << c.line;
    }
}

// Both "--name value" and "--name=value" are accepted. --fault may be repeated, and the faults
// keep the order in which they were given.
TEST(Options, ReadsEveryOption)
{
    std::string error;
    const auto o = parseOptions({"--model", "Q", "--channels=9", "--version", "0", "--serial", "AB12",
                                 "--latency", "150", "--link", "/tmp/gc", "--fault", "split", "--fault=late",
                                 "--log", "sim.log", "--seed", "42"},
                                error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->instrument.model, 'Q');
    EXPECT_EQ(o->instrument.channels, 9);
    EXPECT_EQ(o->instrument.version, 0);
    EXPECT_EQ(o->instrument.serial, "AB12");
    EXPECT_EQ(o->latency, std::chrono::milliseconds(150));
    EXPECT_EQ(o->linkPath, "/tmp/gc");
    EXPECT_EQ(o->faults, (std::vector<Fault>{Fault::split, Fault::late}));
    EXPECT_EQ(o->logPath, "sim.log");
    EXPECT_EQ(o->instrument.seed, 42u);
}

// Each argument list must fail with a message. The cases mark the bounds: nine channels pass in
// the test above, while 10 and -1 fail. Version 10 fails, and so do latency 60001, a name missing
// its value, an unknown option and a bare word.
TEST(Options, RefusesBadValues)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--model", "12"}, {"--model", ""},     {"--channels", "10"}, {"--channels", "-1"},
        {"--channels", "2x"}, {"--version", "10"}, {"--latency", "-5"}, {"--latency", "60001"},
        {"--fault", "local"}, {"--seed", "-1"},  {"--seed", ""},       {"--colour", "red"},
        {"--channels"},       {"stray"},
    };
    for (const auto& args : bad) {
        std::string error;
        // args[0] names the failing case in the test output.
        EXPECT_FALSE(parseOptions(args, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

}  // namespace
