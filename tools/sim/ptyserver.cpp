/*
 * Serves the simulated instrument on a pseudo-terminal: open() makes the pty pair and the optional
 * symlink, then run() polls the stop pipe, standard input and the master end until a stop byte
 * arrives or poll fails. Bytes from the master are cut into command lines, answered by the
 * Instrument, shaped by the switched-on faults and scheduled in the WriteQueue, and flushDue
 * writes whatever has come due. The instrument is advanced to the current elapsed time before each
 * batch of commands, so its readings match the moment the bytes arrived. Control lines on standard
 * input switch faults, change front-panel settings or hang up, which closes both pty ends for the
 * rest of the run.
 */
#include "ptyserver.h"

#include "controlcommand.h"

#include <pty.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string errorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

PtyServer::PtyServer(const SimOptions& opts, SimLog& simLog)
    : options(opts)
    , log(simLog)
    , instrument(opts.instrument)
    // Garbage lines draw from their own generator, so switching faults leaves the physics
    // noise sequence alone.
    , faultRandom(opts.instrument.seed ^ 0x5eedfa017ULL)
    , started(std::chrono::steady_clock::now())
{
    for (const Fault f : options.faults)
        faults.set(f, true);
}

PtyServer::~PtyServer()
{
    if (masterFd >= 0)
        ::close(masterFd);
    if (ownSlaveFd >= 0)
        ::close(ownSlaveFd);
    removeLink();
}

bool PtyServer::open(std::string& error)
{
    std::array<char, 256> name{};
    // Both ends stay open: keeping our own slave fd lets the terminal be set raw before any client
    // opens it, and keeps reads on the master from failing while no client is attached.
    if (::openpty(&masterFd, &ownSlaveFd, name.data(), nullptr, nullptr) != 0) {
        error = errorText("openpty");
        return false;
    }
    slavePath = name.data();

    // Raw mode: every byte passes unchanged, no echo, no line editing, as on a serial adapter.
    termios tio{};
    if (::tcgetattr(ownSlaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        ::tcsetattr(ownSlaveFd, TCSANOW, &tio);
    }
    // Non-blocking, so a read with nothing waiting returns EAGAIN and a full line gives a short
    // write instead of stalling the loop.
    setNonBlocking(masterFd);

    if (!options.linkPath.empty()) {
        struct stat st {};
        // lstat, not stat, so a dangling link from an earlier run is still seen and replaced.
        if (::lstat(options.linkPath.c_str(), &st) == 0) {
            // A symlink left by an earlier run that did not end cleanly is replaced; anything
            // else at that path belongs to someone else.
            if (!S_ISLNK(st.st_mode)) {
                error = options.linkPath + " exists and is not a symlink";
                return false;
            }
            ::unlink(options.linkPath.c_str());
        }
        if (::symlink(slavePath.c_str(), options.linkPath.c_str()) != 0) {
            error = errorText(("symlink " + options.linkPath).c_str());
            return false;
        }
        linkMade = true;
    }
    return true;
}

void PtyServer::removeLink()
{
    if (!linkMade)
        return;
    // Only our own link: another run may have taken the path over in the meantime.
    std::array<char, 256> target{};
    // readlink does not end the text with a NUL; n gives its length, and a target cut at 255 bytes
    // simply fails to match.
    const ssize_t n = ::readlink(options.linkPath.c_str(), target.data(), target.size() - 1);
    if (n >= 0 && slavePath == std::string(target.data(), static_cast<std::size_t>(n)))
        ::unlink(options.linkPath.c_str());
    linkMade = false;
}

WriteQueue::Time PtyServer::elapsed() const
{
    // Elapsed time since construction; queue due times and lastAdvance share this origin.
    return std::chrono::duration_cast<WriteQueue::Time>(std::chrono::steady_clock::now() - started);
}

void PtyServer::run(int stopFd)
{
    log.write("serving on " + slavePath);
    for (;;) {
        const WriteQueue::Time now = elapsed();
        instrument.advance(now - lastAdvance);
        lastAdvance = now;
        flushDue(now);

        // With no pending write, poll waits for input only; otherwise it wakes when the next write
        // is due, at once if that is already overdue.
        int timeout = -1;
        if (const auto due = queue.nextDue())
            timeout = static_cast<int>(std::max<long long>(0, (*due - now).count()));

        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        fds[count++] = {stopFd, POLLIN, 0};
        // Slot 0 always holds the stop pipe, so 0 marks an unused index.
        const nfds_t stdinIndex = stdinOpen ? count++ : 0;
        if (stdinOpen)
            fds[stdinIndex] = {STDIN_FILENO, POLLIN, 0};
        const nfds_t masterIndex = masterFd >= 0 ? count++ : 0;
        if (masterFd >= 0)
            fds[masterIndex] = {masterFd, POLLIN, 0};

        if (::poll(fds.data(), count, timeout) < 0) {
            // A stop signal interrupts poll; the next pass sees its byte on the pipe.
            if (errno == EINTR)
                continue;
            log.write(errorText("poll"));
            return;
        }
        if (fds[0].revents != 0)
            return;
        if (stdinOpen && fds[stdinIndex].revents != 0)
            readControl();
        if (masterFd >= 0 && masterIndex != 0 && fds[masterIndex].revents != 0)
            readLine(elapsed());
    }
}

void PtyServer::readLine(WriteQueue::Time now)
{
    std::array<char, 512> buf{};
    const ssize_t n = ::read(masterFd, buf.data(), buf.size());
    if (n <= 0) {
        // Nothing to read after all; the line stays up.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Cannot happen while our own slave end is open; treat it like a pulled cable.
        log.write(n == 0 ? std::string("line closed") : errorText("read"));
        hangUp();
        return;
    }
    instrument.advance(now - lastAdvance);
    lastAdvance = now;
    for (const std::string& line : commandLines.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
        log.write("rx " + SimLog::printable(line));
        // Each reply's delays count from this read; an ignored command yields no writes.
        queue.schedule(now, shapeReply(instrument.handle(line), faults, options.latency, faultRandom));
    }
    // Flushed at once, so a reply with no delay leaves before the next poll.
    flushDue(now);
}

void PtyServer::flushDue(WriteQueue::Time now)
{
    if (masterFd < 0)
        return;
    for (const std::string& bytes : queue.takeDue(now)) {
        // The part a short write left unsent is dropped, not retried.
        const ssize_t n = ::write(masterFd, bytes.data(), bytes.size());
        if (n == static_cast<ssize_t>(bytes.size()))
            log.write("tx " + SimLog::printable(bytes));
        else if (n < 0)
            log.write(errorText("write") + ", dropped " + SimLog::printable(bytes));
        else
            log.write("tx " + SimLog::printable(bytes.substr(0, static_cast<std::size_t>(n))) + ", dropped the rest");
    }
}

void PtyServer::readControl()
{
    std::array<char, 512> buf{};
    const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        // Standard input closed (or /dev/null): serve on, commands just cannot arrive any more.
        stdinOpen = false;
        return;
    }
    for (const std::string& line : controlLines.feed(std::string_view(buf.data(), static_cast<std::size_t>(n))))
        handleControl(line);
}

void PtyServer::handleControl(const std::string& line)
{
    using Kind = ControlCommand::Kind;
    const ControlCommand c = parseControlCommand(line);
    std::string answer;
    switch (c.kind) {
    case Kind::none:
        return;
    case Kind::invalid:
        answer = c.message;
        break;
    case Kind::help:
        std::fputs(controlHelp().c_str(), stdout);
        std::fflush(stdout);
        return;
    case Kind::fault:
        faults.set(c.fault, c.on);
        answer = "fault " + std::string(faultName(c.fault)) + (c.on ? " on" : " off");
        break;
    case Kind::local:
        instrument.switchToLocal();
        answer = "local control";
        break;
    case Kind::hangup:
        hangUp();
        answer = "hung up";
        break;
    case Kind::set:
        // On success, the operator's text after the first "set " is echoed back.
        answer = instrument.setParameter(c.channel, c.parameter, c.value) ? "set " + line.substr(line.find("set") + 4)
                                                                           : std::string("cannot set that");
        break;
    case Kind::error:
        answer = instrument.setError(c.channel, c.on) ? "error " + std::to_string(c.channel) + (c.on ? " on" : " off")
                                                      : std::string("no such channel");
        break;
    }
    log.write(answer);
    // Answers go both to the log and to standard output, where whoever drives the simulator reads
    // them.
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
}

void PtyServer::hangUp()
{
    // Closing the master drops the line for the slave side: the console's next read reports a
    // hang-up, as with an unplugged adapter. The simulator then waits for its signal to end.
    if (masterFd < 0)
        return;
    ::close(masterFd);
    masterFd = -1;
    ::close(ownSlaveFd);
    ownSlaveFd = -1;
    // Replies still queued for the dropped line and any half-read command are discarded.
    queue.clear();
    commandLines.reset();
}
