#pragma once

#include "simrandom.h"

#include <array>
#include <bitset>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Misbehaviours of the instrument or its cable that can be switched on and off while it runs.
enum class Fault { silence, noLineFeed, split, garbage, wrongFamily, late };

struct FaultInfo {
    Fault fault;
    std::string_view name;
    std::string_view description;
};

inline constexpr std::array<FaultInfo, 6> faultTable{{
    {Fault::silence, "silence", "no reply at all"},
    {Fault::noLineFeed, "nolf", "replies without their line feed"},
    {Fault::split, "split", "each reply in three writes, 30 ms apart"},
    {Fault::garbage, "garbage", "a line of random characters instead of the reply"},
    {Fault::wrongFamily, "family", "the family digit of each reply one higher (5 becomes 6, 9 becomes 0)"},
    {Fault::late, "late", "replies 2500 ms late, beyond the console's 2 s reply time-out"},
}};

std::optional<Fault> faultFromName(std::string_view name);
std::string_view faultName(Fault fault);

// The faults switched on at the moment.
class FaultSet {
public:
    bool has(Fault f) const { return bits.test(static_cast<std::size_t>(f)); }
    void set(Fault f, bool on) { bits.set(static_cast<std::size_t>(f), on); }

private:
    std::bitset<faultTable.size()> bits;
};

// One write to the line, due this long after the command arrived.
struct TimedWrite {
    std::chrono::milliseconds delay;
    std::string bytes;
    bool operator==(const TimedWrite&) const = default;
};

// Pause between the pieces of a split reply: longer than the console's 20 ms tick, so the pieces
// arrive on different ticks.
inline constexpr std::chrono::milliseconds splitGap{30};
// Delay of a late reply: past the console's 2 s time-out, so it arrives after the console gave up.
inline constexpr std::chrono::milliseconds lateDelay{2500};
inline constexpr int splitPieces = 3;

// Turns one reply into the writes that go to the line, given the faults switched on and the
// instrument's reply latency. An empty reply (a command the instrument ignores) gives no writes.
std::vector<TimedWrite> shapeReply(std::string reply, const FaultSet& faults,
                                   std::chrono::milliseconds latency, SimRandom& random);
