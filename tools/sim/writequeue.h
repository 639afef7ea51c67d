#pragma once

#include "faults.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// Replies waiting for their moment to go out. Times are milliseconds since the simulator started.
// Writes leave in the order they were scheduled: a late reply holds back the replies behind it,
// as a busy instrument would.
class WriteQueue {
public:
    using Time = std::chrono::milliseconds;

    void schedule(Time now, const std::vector<TimedWrite>& writes);
    std::optional<Time> nextDue() const;
    // Removes and returns every write due at or before now, in order.
    std::vector<std::string> takeDue(Time now);
    void clear() { entries.clear(); }
    bool empty() const { return entries.empty(); }

private:
    struct Entry {
        Time due;
        std::string bytes;
    };
    std::deque<Entry> entries;
};
