/*
 * Maps fault names to and from faultTable entries and turns one instrument reply into the timed
 * writes that act out the faults switched on. shapeReply first changes the text (garbage replaces
 * it, then the family digit is bumped, then the trailing LF is dropped, in that order). It then
 * times the result: latency plus any late delay, cut into pieces when split is on.
 */
#include "faults.h"

#include <algorithm>

std::optional<Fault> faultFromName(std::string_view name)
{
    for (const FaultInfo& info : faultTable)
        if (info.name == name)
            return info.fault;
    return std::nullopt;
}

std::string_view faultName(Fault fault)
{
    for (const FaultInfo& info : faultTable)
        if (info.fault == fault)
            return info.name;
    return {};
}

namespace {

// A line of 4 to 12 printable characters that never begins like a reply.
std::string garbageLine(SimRandom& random)
{
    const int length = 4 + random.below(9);
    std::string s;
    while (static_cast<int>(s.size()) < length) {
        const char c = static_cast<char>('!' + random.below('~' - '!' + 1));
        if (s.empty() && (c == 'A' || c == 'a'))
            continue;
        s += c;
    }
    s += '\n';
    return s;
}

}  // namespace

std::vector<TimedWrite> shapeReply(std::string reply, const FaultSet& faults,
                                   std::chrono::milliseconds latency, SimRandom& random)
{
    if (reply.empty() || faults.has(Fault::silence))
        return {};
    if (faults.has(Fault::garbage))
        reply = garbageLine(random);
    // Runs after garbage, so a garbage line whose second character is a digit is changed too;
    // "A52..." becomes "A62...".
    if (faults.has(Fault::wrongFamily) && reply.size() >= 2 && reply[1] >= '0' && reply[1] <= '9')
        reply[1] = static_cast<char>('0' + (reply[1] - '0' + 1) % 10);
    if (faults.has(Fault::noLineFeed) && reply.back() == '\n')
        reply.pop_back();

    const std::chrono::milliseconds start = latency + (faults.has(Fault::late) ? lateDelay : std::chrono::milliseconds{0});
    std::vector<TimedWrite> writes;
    if (!faults.has(Fault::split)) {
        if (!reply.empty())
            writes.push_back({start, std::move(reply)});
        return writes;
    }
    // Cut at the thirds of the line; a very short line gives fewer, never empty, pieces.
    const std::size_t n = reply.size();
    std::size_t from = 0;
    for (int piece = 1; piece <= splitPieces && from < n; ++piece) {
        // With 10 bytes the cuts fall at 3, 6 and 10, and the pieces are sent at start, start +30
        // and start +60 ms; with 2 bytes, max() gives two 1-byte pieces and the loop stops early.
        const std::size_t to = std::max(from + 1, n * piece / splitPieces);
        writes.push_back({start + splitGap * (piece - 1), reply.substr(from, to - from)});
        from = to;
    }
    return writes;
}
