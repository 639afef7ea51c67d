// glimmercraft-sim: a Glimmercraft light source on a pseudo-terminal, for the console, its tests
// and anyone without the hardware.
#include "options.h"
#include "ptyserver.h"
#include "simlog.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

bool installStopHandlers()
{
    if (::pipe(stopPipe) != 0)
        return false;
    ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A reader of standard output that went away must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "glimmercraft-sim: %s\n%s", error.c_str(), usageText().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }

    SimLog log;
    if (!log.open(options->logPath)) {
        std::fprintf(stderr, "glimmercraft-sim: cannot open log %s\n", options->logPath.c_str());
        return 1;
    }
    if (!installStopHandlers()) {
        std::perror("glimmercraft-sim: pipe");
        return 1;
    }

    {
        PtyServer server(*options, log);
        if (!server.open(error)) {
            std::fprintf(stderr, "glimmercraft-sim: %s\n", error.c_str());
            return 1;
        }
        // The first line of standard output is the device path; whoever started us waits for it.
        std::printf("%s\n", server.devicePath().c_str());
        std::fflush(stdout);
        server.run(stopPipe[0]);
        log.write("stopped");
    }
    return 0;
}
