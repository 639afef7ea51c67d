/*
 * Keeps scheduled replies in a deque sorted by due time: schedule appends at the back, nextDue
 * looks at the front and takeDue removes from the front.
 */
#include "writequeue.h"

#include <algorithm>

void WriteQueue::schedule(Time now, const std::vector<TimedWrite>& writes)
{
    for (const TimedWrite& w : writes) {
        Time due = now + w.delay;
        // Raising due to the last entry's due keeps the deque sorted. For example, now 100 plus
        // delay 10 gives 110, but if the last entry is due at 500 the new one also waits until
        // 500.
        if (!entries.empty())
            due = std::max(due, entries.back().due);
        entries.push_back({due, w.bytes});
    }
}

std::optional<WriteQueue::Time> WriteQueue::nextDue() const
{
    if (entries.empty())
        return std::nullopt;
    return entries.front().due;
}

std::vector<std::string> WriteQueue::takeDue(Time now)
{
    std::vector<std::string> out;
    while (!entries.empty() && entries.front().due <= now) {
        out.push_back(std::move(entries.front().bytes));
        entries.pop_front();
    }
    return out;
}
