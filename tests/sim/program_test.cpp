// Starts the real glimmercraft-sim and talks to it over its pseudo-terminal. Real time is used
// here only through bounded polls, so a broken simulator fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Declared so posix_spawn can hand the test's own environment to the simulator.
extern char** environ;

namespace {

// Reads from fd until a line feed arrives, EOF, or the time budget is spent.
std::string readLine(int fd, int budgetMs)
{
    // Data is gathered until a line feed appears anywhere in it, so the result may carry text past
    // that line feed. Each poll gets the full budget, so a trickle of data can stretch the total
    // wait. Empty means nothing arrived in time.
    std::string text;
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, budgetMs) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// True when fd reaches EOF (the writer is gone) within the budget.
bool waitForEof(int fd, int budgetMs)
{
    // Data that arrives is read and discarded. Only a zero-length read counts as EOF.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, budgetMs) <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Once the parent has closed its write end, EOF comes only after the child has closed its
        // stdout.
        if (n == 0)
            return true;
        // A read interrupted by a signal is retried rather than treated as failure.
        if (n < 0 && errno != EINTR)
            return false;
    }
}

TEST(SimProgram, ServesS0OnItsTerminalAndEndsCleanlyOnSigterm)
{
    // mkdtemp fills in the X's in place, so dirTemplate then holds the created directory's path.
    char dirTemplate[] = "/tmp/gc-sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    const std::string link = (dir / "tty").string();
    const std::string log = (dir / "sim.log").string();

    // The child's stdout goes into this pipe, and the simulator prints its terminal's device path
    // there first.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child closes both original pipe ends after the dup2, so its stdout is the only write end
    // it holds.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const char* argv[] = {GC_SIM_EXECUTABLE, "--model", "5", "--channels", "3", "--version", "4",
                          "--serial", "T00042", "--link", link.c_str(), "--log", log.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, GC_SIM_EXECUTABLE, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The check comes after the parent has closed out[1], so that EOF on out[0] can come only from
    // the child.
    ASSERT_EQ(spawned, 0);

    const std::string first = readLine(out[0], 5000);
    std::string reply;
    // The terminal is used only if a whole line arrived.
    if (!first.empty() && first.back() == '\n') {
        const std::string device = first.substr(0, first.size() - 1);
        // The --link symlink must point at the printed device.
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        const int tty = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(tty, 0) << device;
        if (tty >= 0) {
            EXPECT_EQ(::write(tty, "S0\n", 3), 3);
            reply = readLine(tty, 2000);
            ::close(tty);
        }
    }
    ::kill(pid, SIGTERM);
    // EOF on the pipe shows that the process let go of its stdout after SIGTERM.
    const bool ended = waitForEof(out[0], 5000);
    ::close(out[0]);
    // SIGKILL as a fallback means the following waitpid cannot block for ever.
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    // The reply is "A0" followed by the model 5, channels 3 and version 4 given on the command
    // line, then the serial T00042.
    EXPECT_EQ(reply, "A0534T00042\n");
    EXPECT_TRUE(ended) << "the simulator did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // symlink_status inspects the link itself, so even a dangling link counts as left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "symlink left behind";
    std::ifstream logFile(log);
    std::stringstream logText;
    logText << logFile.rdbuf();
    // The log must record the received S0 on a line containing " rx ".
    EXPECT_NE(logText.str().find(" rx S0\n"), std::string::npos) << logText.str();
    std::filesystem::remove_all(dir);
}

}  // namespace
