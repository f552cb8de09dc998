#include "PacketQueue.h"
#include "WakeSignal.h"

#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// Pushes packets with the given decoding timestamps, each carrying a small buffer so that a
// packet freed twice or never would show under the address sanitizer.
void pushAll(PacketQueue &queue, const std::vector<int64_t> &dtsList)
{
    AVPacket *packet = av_packet_alloc();
    for (int64_t dts : dtsList) {
        ASSERT_EQ(av_new_packet(packet, 16), 0);
        packet->dts = dts;
        queue.push(packet);
        EXPECT_EQ(packet->buf, nullptr) << "the queue takes over the buffer";
    }
    av_packet_free(&packet);
}

TEST(PacketQueue, EmptyQueueReportsEmptyAndIgnoresRemovals)
{
    PacketQueue queue;
    queue.initWithQueueLength(1.0, 0.001);
    EXPECT_EQ(queue.queue_status_locking(), -1);
    EXPECT_EQ(queue.get(), nullptr);
    queue.remove();
    queue.remove_all();
    EXPECT_EQ(queue.size(), 0);
}

struct StatusCase {
    std::vector<int64_t> dts;
    int status;
    int sizeAfter;
};

class PacketQueueStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(PacketQueueStatus, ReportsFillByTimeSpan)
{
    PacketQueue queue;
    queue.initWithQueueLength(1.0, 0.001);  // one tick is a millisecond
    pushAll(queue, GetParam().dts);
    EXPECT_EQ(queue.queue_status_locking(), GetParam().status);
    EXPECT_EQ(queue.size(), GetParam().sizeAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacketQueueStatus, testing::Values(
    StatusCase{{500}, 0, 1},                 // one packet spans nothing
    StatusCase{{0, 400, 1000}, 0, 3},        // exactly the length of time: not full
    StatusCase{{0, 400, 1001}, 1, 3},        // one tick more: full
    StatusCase{{10, 20, 5}, 0, 1},           // timestamp reset: the older run is freed
    StatusCase{{3000, 3500, 100, 1200}, 1, 2}));

TEST(PacketQueue, GetLendsTheHeadAndRemoveFreesIt)
{
    PacketQueue queue;
    queue.initWithQueueLength(1.0, 0.001);
    pushAll(queue, {7, 8, 9});
    ASSERT_NE(queue.get(), nullptr);
    EXPECT_EQ(queue.get()->dts, 7);
    EXPECT_EQ(queue.size(), 3);
    queue.remove();
    EXPECT_EQ(queue.get()->dts, 8);
    queue.remove_all();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.get(), nullptr);
}

TEST(PacketQueue, TellsItsWatcherOfPushAndRemoval)
{
    PacketQueue queue;
    WakeSignal watcher;
    queue.initWithQueueLength(1.0, 0.001);
    queue.setWatcher(&watcher);
    uint64_t ticket = watcher.ticket();
    pushAll(queue, {1});
    EXPECT_NE(watcher.ticket(), ticket);
    ticket = watcher.ticket();
    queue.remove();
    EXPECT_NE(watcher.ticket(), ticket);
}

TEST(PacketQueue, FreesWhatIsLeftWhenDestroyed)
{
    PacketQueue queue;
    queue.initWithQueueLength(1.0, 0.001);
    pushAll(queue, {1, 2, 3});  // the leak checker fails the test if these outlive the queue
}

}  // namespace
