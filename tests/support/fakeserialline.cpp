/*
 * Scripted serial line that runs on a shared FakeClock. write() logs every attempt and, through
 * the reply rules, schedules reply bytes at a fake time. bytesWaiting() and read() first move each
 * arrival due by the clock's elapsed time into an inbox, then report or consume from it. Failures
 * set by fail*() stay in force until clearFailures(): open and write report them through
 * errorText, bytesWaiting through its out-parameters, and close throws. A delayed reply becomes
 * readable only once the clock has passed its time, so a test must sleep or advance the clock
 * between the write and the read.
 */
#include "fakeserialline.h"

#include "errors.h"

#include <algorithm>

FakeSerialLine::FakeSerialLine(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

void FakeSerialLine::arriveAt(std::int64_t atMs, std::string bytes)
{
    arrivals_.push_back({atMs, std::move(bytes)});
}

void FakeSerialLine::replyTo(std::string command, std::string bytes, int afterMs, int times)
{
    // The line feed is appended here, so a rule fires only on a write equal to the whole line, for
    // example "S0\n".
    rules_.push_back({std::move(command) + '\n', std::move(bytes), afterMs, times});
}

void FakeSerialLine::clearFailures()
{
    openError_.reset();
    writeError_.reset();
    waitingError_.reset();
    closeError_.reset();
}

std::vector<std::string> FakeSerialLine::commands() const
{
    std::vector<std::string> out;
    for (const Write& w : writes_) {
        // Failed writes are left out of the command list.
        if (!w.ok)
            continue;
        std::string line = w.bytes;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

int FakeSerialLine::pendingBytes() const
{
    int n = static_cast<int>(inbox_.size());
    // Due arrivals are counted without being moved into the inbox, which keeps this const.
    for (const Arrival& a : arrivals_) {
        if (a.atMs <= clock_->elapsedMs())
            n += static_cast<int>(a.bytes.size());
    }
    return n;
}

bool FakeSerialLine::open(const std::string& portName, std::string& errorText)
{
    // The name is recorded even when the open fails.
    openedName_ = portName;
    if (openError_) {
        errorText = *openError_;
        return false;
    }
    open_ = true;
    ++openCount_;
    return true;
}

void FakeSerialLine::close()
{
    if (closeError_)
        throw SerialError(*closeError_);
    open_ = false;
    ++closeCount_;
}

bool FakeSerialLine::write(const std::string& bytes, int timeoutMs, std::string& errorText)
{
    const std::int64_t now = clock_->elapsedMs();
    if (writeError_) {
        writes_.push_back({bytes, now, timeoutMs, false});
        errorText = *writeError_;
        return false;
    }
    writes_.push_back({bytes, now, timeoutMs, true});
    // The first rule with uses left and matching bytes wins. A times of -1 never reaches 0, so it
    // matches for ever, while times 1 fires once and is then skipped.
    for (Rule& rule : rules_) {
        if (rule.times == 0 || rule.line != bytes)
            continue;
        if (rule.times > 0)
            --rule.times;
        // A write at 100 ms with afterMs 20 becomes readable once elapsed reaches 120.
        arriveAt(now + rule.afterMs, rule.bytes);
        break;
    }
    return true;
}

std::optional<int> FakeSerialLine::bytesWaiting(std::string& errorText, int& errorCode)
{
    if (waitingError_) {
        errorText = waitingError_->text;
        errorCode = waitingError_->code;
        // Nothing is collected into the inbox on this failure path.
        return std::nullopt;
    }
    collectArrived();
    return static_cast<int>(inbox_.size());
}

std::string FakeSerialLine::read(int count)
{
    collectArrived();
    // A negative count reads nothing.
    const std::size_t n = std::min(inbox_.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::string out = inbox_.substr(0, n);
    inbox_.erase(0, n);
    return out;
}

void FakeSerialLine::collectArrived()
{
    // Arrivals due by now move to the inbox in time order (ties keep their scheduling order).
    std::stable_sort(arrivals_.begin(), arrivals_.end(),
                     [](const Arrival& a, const Arrival& b) { return a.atMs < b.atMs; });
    const std::int64_t now = clock_->elapsedMs();
    auto it = arrivals_.begin();
    // Because of the sort, the scan stops at the first arrival not yet due.
    for (; it != arrivals_.end() && it->atMs <= now; ++it)
        inbox_ += it->bytes;
    arrivals_.erase(arrivals_.begin(), it);
}
