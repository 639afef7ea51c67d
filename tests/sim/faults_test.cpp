/*
 * Tests the simulator's fault handling. shapeReply turns one reply into timed writes, using a
 * FaultSet, a latency and a SimRandom. The fault names in faultTable must map both ways.
 * WriteQueue releases scheduled writes at absolute times, strictly in the order they were
 * scheduled.
 */
#include "faults.h"
#include "writequeue.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace std::chrono_literals;

namespace {

// Sets each listed fault; a fault listed twice is simply set again.
FaultSet faultsOf(std::initializer_list<Fault> list)
{
    FaultSet set;
    for (Fault f : list)
        set.set(f, true);
    return set;
}

// Offsets count from the moment the reply is due. Latency shifts every write, late adds 2500 ms
// (40 ms gives 2540 ms), split sends three pieces 30 ms apart, and silence suppresses everything,
// even when other faults are set. wrongFamily raises the character after 'A' by one, '0' to '1' or
// '5' to '6'. An empty reply gives no writes.
TEST(ShapeReply, EachFaultChangesTheBytesAsDescribed)
{
    struct Case {
        const char* name;
        std::initializer_list<Fault> faults;
        std::chrono::milliseconds latency;
        const char* reply;
        std::vector<TimedWrite> writes;
    };
    const Case cases[] = {
        {"none", {}, 0ms, "A20302\n", {{0ms, "A20302\n"}}},
        {"latency", {}, 15ms, "A20302\n", {{15ms, "A20302\n"}}},
        {"ignored command", {}, 0ms, "", {}},
        {"silence", {Fault::silence}, 0ms, "A20302\n", {}},
        {"silence wins", {Fault::silence, Fault::split, Fault::late}, 0ms, "A11\n", {}},
        {"no line feed", {Fault::noLineFeed}, 0ms, "A20302\n", {{0ms, "A20302"}}},
        {"split", {Fault::split}, 0ms, "A20302\n", {{0ms, "A2"}, {30ms, "03"}, {60ms, "02\n"}}},
        {"split short", {Fault::split}, 5ms, "A1\n", {{5ms, "A"}, {35ms, "1"}, {65ms, "\n"}}},
        {"wrong family", {Fault::wrongFamily}, 0ms, "A0111SIM001\n", {{0ms, "A1111SIM001\n"}}},
        {"wrong family wraps", {Fault::wrongFamily}, 0ms, "A5999\n", {{0ms, "A6999\n"}}},
        {"late", {Fault::late}, 0ms, "A12\n", {{2500ms, "A12\n"}}},
        {"late plus latency", {Fault::late}, 40ms, "A12\n", {{2540ms, "A12\n"}}},
        {"late split without LF", {Fault::late, Fault::split, Fault::noLineFeed}, 0ms, "A20302\n",
         {{2500ms, "A2"}, {2530ms, "03"}, {2560ms, "02"}}},
    };
    for (const Case& c : cases) {
        // Every case gets a new generator with the same seed, so results do not depend on the
        // order of the cases.
        SimRandom random(1);
        EXPECT_EQ(shapeReply(c.reply, faultsOf(c.faults), c.latency, random), c.writes) << c.name;
    }
}

// Over 200 draws each garbage line is a single write of 5 to 13 bytes. It never starts with 'A' or
// 'a', has one LF only at its end, and holds no CR.
TEST(ShapeReply, GarbageReplacesTheReplyWithALineThatIsNoReply)
{
    SimRandom random(3);
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        const auto writes = shapeReply("A20302\n", faultsOf({Fault::garbage}), 0ms, random);
        ASSERT_EQ(writes.size(), 1u);
        const std::string& line = writes[0].bytes;
        ASSERT_GE(line.size(), 5u);
        ASSERT_LE(line.size(), 13u);
        EXPECT_NE(line[0], 'A');
        EXPECT_NE(line[0], 'a');
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        lines.push_back(line);
    }
    EXPECT_NE(lines[0], lines[1]);

    // The same seed gives the same garbage.
    SimRandom again(3);
    EXPECT_EQ(shapeReply("A20302\n", faultsOf({Fault::garbage}), 0ms, again)[0].bytes, lines[0]);
    // Garbage and a missing line feed together: the line loses its LF.
    SimRandom third(3);
    // With the same seed the garbage is the same bytes, just without the final LF.
    const auto noLf = shapeReply("A20302\n", faultsOf({Fault::garbage, Fault::noLineFeed}), 0ms, third);
    EXPECT_EQ(noLf[0].bytes + "\n", lines[0]);
}

// Every table entry must round-trip. Names are case sensitive, and the empty name or a
// control-command word such as "local" is refused.
TEST(FaultNames, RoundTripAndUnknownNamesAreRefused)
{
    for (const FaultInfo& info : faultTable) {
        EXPECT_EQ(faultFromName(info.name), info.fault);
        EXPECT_EQ(faultName(info.fault), info.name);
    }
    EXPECT_FALSE(faultFromName("Silence"));
    EXPECT_FALSE(faultFromName(""));
    EXPECT_FALSE(faultFromName("local"));
}

// schedule takes an absolute start time plus offsets. A write due earlier still waits behind the
// writes scheduled before it: the prompt reply at 200 ms leaves at 2600 ms, together with the late
// one.
TEST(WriteQueue, WritesLeaveWhenDueAndInOrder)
{
    WriteQueue queue;
    EXPECT_FALSE(queue.nextDue());
    queue.schedule(100ms, {{2500ms, "late\n"}});
    // A prompt reply behind a late one waits for it.
    queue.schedule(200ms, {{0ms, "A"}, {30ms, "1\n"}});
    EXPECT_EQ(queue.nextDue(), 2600ms);
    EXPECT_TRUE(queue.takeDue(2599ms).empty());
    EXPECT_EQ(queue.takeDue(2600ms), (std::vector<std::string>{"late\n", "A", "1\n"}));
    EXPECT_TRUE(queue.empty());

    queue.schedule(3000ms, {{0ms, "A"}, {30ms, "1"}, {60ms, "2\n"}});
    // At 3029 ms only the first piece is due; the next one is due at 3000 + 30 = 3030 ms.
    EXPECT_EQ(queue.takeDue(3029ms), std::vector<std::string>{"A"});
    EXPECT_EQ(queue.nextDue(), 3030ms);
    EXPECT_EQ(queue.takeDue(4000ms), (std::vector<std::string>{"1", "2\n"}));
}

}  // namespace
