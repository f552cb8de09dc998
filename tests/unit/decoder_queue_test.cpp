#include "DecoderQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Fills the next free record the way the decode thread does and queues it.
_DEC_INFO *pushFrame(DecoderQueue &queue, double dpts, int bytes = 64)
{
    _DEC_INFO *record = queue.get_last();
    if (!record)
        return nullptr;
    DecoderQueue::reserve(record, bytes);
    record->dpts = dpts;
    record->bSet = 1;
    queue.push_last(record);
    return record;
}

// Fills and queues every record the decoder may take now, with times from `from` on.
std::vector<_DEC_INFO *> fillFreeSlots(DecoderQueue &queue, double from)
{
    std::vector<_DEC_INFO *> filled;
    while (_DEC_INFO *record = pushFrame(queue, from + double(filled.size())))
        filled.push_back(record);
    return filled;
}

std::vector<double> queuedTimes(DecoderQueue &queue)
{
    std::vector<double> times;
    std::vector<_DEC_INFO *> taken;
    while (_DEC_INFO *head = queue.get_first()) {
        times.push_back(head->dpts);
        taken.push_back(head);
        queue.remove_first();
    }
    for (_DEC_INFO *record : taken)
        queue.push_last(record);  // times only grow here, so the order comes back unchanged
    return times;
}

TEST(DecoderQueue, PushAfterAJumpBackDropsOnlyFromTheHead)
{
    DecoderQueue queue;
    queue.init();
    std::vector<_DEC_INFO *> pushed;
    for (double t : {1.0, 2.0, 3.0, 1.5})
        pushed.push_back(pushFrame(queue, t));
    EXPECT_EQ(queuedTimes(queue), (std::vector<double>{1.0, 2.0, 3.0, 1.5}));

    _DEC_INFO *last = pushFrame(queue, 0.5);
    EXPECT_EQ(queuedTimes(queue), (std::vector<double>{0.5}));
    for (_DEC_INFO *record : pushed)
        EXPECT_EQ(record->bSet, 0) << "a dropped record goes back to the decoder";
    EXPECT_EQ(last->bSet, 1);
}

TEST(DecoderQueue, GetLastRefusesWhenFullOrWhenTheSlotIsStillShown)
{
    DecoderQueue queue;
    queue.init();
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(pushFrame(queue, i), nullptr);
    EXPECT_EQ(queue.queue_status(), 1);
    EXPECT_EQ(queue.get_last(), nullptr);

    // The play thread hands the head over; the view has not given it back yet.
    _DEC_INFO *shown = queue.get_first_lock();
    queue.remove_first_unlock();
    EXPECT_EQ(queue.size(), 19);
    EXPECT_EQ(queue.get_last(), nullptr) << "the slot at posLast is still busy";

    shown->bSet = 0;
    EXPECT_EQ(queue.get_last(), shown);
}

// A seek clears the queue while a hidden view still holds the picture it was handed last, a slot
// just ahead in the ring. The decoder passes over it instead of waiting for a view that will only
// let go of it once the decoder has made newer pictures.
TEST(DecoderQueue, GetLastPassesOverASlotAViewStillHolds)
{
    DecoderQueue queue;
    queue.initWithQueueLength(4);
    for (double t : {0.0, 0.1, 0.2})
        ASSERT_NE(pushFrame(queue, t), nullptr);
    _DEC_INFO *held = queue.get_first_lock();
    queue.remove_first_unlock();  // handed to a view that does not paint
    queue.clear();                // the seek
    std::vector<_DEC_INFO *> refilled = fillFreeSlots(queue, 5.0);
    EXPECT_EQ(refilled.size(), 3u);
    EXPECT_EQ(std::count(refilled.begin(), refilled.end(), held), 0);
    // Each taken off and given back as a drawing view would: the ring goes round past the held slot.
    for (int round = 0; round < 6; ++round) {
        _DEC_INFO *head = queue.get_first_lock();
        ASSERT_NE(head, nullptr);
        queue.remove_first_unlock();
        head->giveBack();
        _DEC_INFO *next = pushFrame(queue, 10.0 + round);
        ASSERT_NE(next, nullptr) << "round " << round;
        EXPECT_NE(next, held);
    }
    EXPECT_EQ(held->bSet, 1);
}

TEST(DecoderQueue, GetFirstLockOnEmptyQueueStillLocks)
{
    DecoderQueue queue;
    queue.init();
    EXPECT_EQ(queue.get_first_lock(), nullptr);
    queue.first_unlock();
    EXPECT_EQ(queue.queue_status(), -1);  // would deadlock had the lock been left held
}

TEST(DecoderQueue, RemovingLeavesTheSlotBusyUntilReleased)
{
    DecoderQueue queue;
    queue.initWithQueueLength(3);
    _DEC_INFO *a = pushFrame(queue, 1.0);
    pushFrame(queue, 2.0);
    queue.remove_all();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(a->bSet, 1);
    queue.clear();
    EXPECT_EQ(a->bSet, 1) << "only the one it was handed to gives it back";
    a->giveBack();
    EXPECT_EQ(a->bSet, 0);
}

// A seek clears the queue while the picture handed over last still waits to be drawn.
TEST(DecoderQueue, ClearDropsQueuedRecordsButNotOnesHandedOver)
{
    DecoderQueue queue;
    queue.initWithQueueLength(4);
    _DEC_INFO *shown = pushFrame(queue, 1.0);
    _DEC_INFO *queued = pushFrame(queue, 2.0);
    pushFrame(queue, 3.0);
    ASSERT_EQ(queue.get_first_lock(), shown);
    queue.remove_first_unlock();

    queue.clear();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queued->bSet, 0);
    EXPECT_EQ(shown->bSet, 1);

    // The decoder fills every free slot and passes over the shown one.
    const std::vector<_DEC_INFO *> refilled = fillFreeSlots(queue, 10.0);
    EXPECT_EQ(refilled.size(), 3u);
    EXPECT_EQ(std::count(refilled.begin(), refilled.end(), shown), 0);
    EXPECT_EQ(shown->dpts, 1.0);

    shown->giveBack();
    const std::vector<_DEC_INFO *> later = fillFreeSlots(queue, 20.0);
    EXPECT_EQ(std::count(later.begin(), later.end(), shown), 1) << "given back, its slot is filled again";
}

// The paused state shows the queued head again and again; each showing is given back on its own,
// and however the head then leaves the queue its slot stays busy until the last one is.
TEST(DecoderQueue, LentHeadStaysClaimedUntilEveryBorrowerGaveItBack)
{
    struct Case {
        const char *name;
        void (*dropHead)(DecoderQueue &);
        int claimsLeft;  // the second showing, and the hand-over's when there was one
    };
    const Case cases[] = {
        {"handed over on resume",
         [](DecoderQueue &queue) {
             queue.get_first_lock();
             queue.remove_first_unlock();
         },
         2},
        {"dropped as older than the seek target",
         [](DecoderQueue &queue) {
             queue.get_first_lock();
             queue.drop_first_unlock();
         },
         1},
        {"flushed by a seek", [](DecoderQueue &queue) { queue.clear(); }, 1},
        {"dropped by an older picture", [](DecoderQueue &queue) { pushFrame(queue, 0.5); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecoderQueue queue;
        queue.initWithQueueLength(2);
        _DEC_INFO *head = pushFrame(queue, 1.0);
        ASSERT_EQ(queue.lend_first(), head);
        ASSERT_EQ(queue.lend_first(), head);
        head->giveBack();  // the first showing was drawn
        EXPECT_EQ(queue.get_first(), head) << "still queued";

        c.dropHead(queue);
        EXPECT_NE(queue.get_first(), head);
        const std::vector<_DEC_INFO *> refilled = fillFreeSlots(queue, 10.0);
        EXPECT_EQ(std::count(refilled.begin(), refilled.end(), head), 0);
        EXPECT_EQ(head->dpts, 1.0);

        EXPECT_EQ(head->bSet, c.claimsLeft);
        for (int i = 0; i < c.claimsLeft; ++i)
            head->giveBack();
        EXPECT_EQ(queue.get_last(), head);
    }
}

TEST(DecoderQueue, ReserveGrowsOnlyWhenNeeded)
{
    DecoderQueue queue;
    queue.init();
    _DEC_INFO *record = queue.get_last();
    DecoderQueue::reserve(record, 100);
    uint8_t *first = record->pBuf;
    DecoderQueue::reserve(record, 50);
    EXPECT_EQ(record->pBuf, first);
    EXPECT_EQ(record->nBufSize, 100);
    DecoderQueue::reserve(record, 400);
    EXPECT_EQ(record->nBufSize, 400);
}

TEST(DecoderQueue, ExitReleasesEveryBufferOnce)
{
    DecoderQueue queue;
    queue.initWithQueueLength(4);
    // Cycle records through the ring, growing their buffers, so that some buffers belong to
    // records no longer queued when the stream closes.
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(pushFrame(queue, i, 32 + 8 * i), nullptr);
        if (queue.size() > 2) {
            _DEC_INFO *head = queue.get_first();
            queue.remove_first();
            head->bSet = 0;
        }
    }
    queue.exit();
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(queue.get_last(), nullptr);
    queue.exit();  // a second exit finds nothing left to free
    // The address sanitizer reports a buffer freed twice or leaked.
}

}  // namespace

namespace {

// The play thread has fallen behind: heads whose successor is due as well go back unshown, so
// the picture handed over is the one of the clock's moment.
TEST(DecoderQueue, LateHeadsAreSkippedUpToThePictureOfTheClock)
{
    struct Case {
        double clock;
        double shownTime;
        int64_t dropped;
    };
    const Case cases[] = {
        {0.00, 0.000, 0},  // on time
        {0.05, 0.033, 1},  // one frame late
        {0.07, 0.066, 2},  // two
        {5.00, 0.099, 3},  // far behind: the newest queued, never past the end of the queue
    };
    for (const Case &c : cases) {
        DecoderQueue queue;
        queue.initWithQueueLength(8);
        std::vector<_DEC_INFO *> records;
        for (double t : {0.0, 0.033, 0.066, 0.099})
            records.push_back(pushFrame(queue, t));
        int64_t dropped = 0;
        _DEC_INFO *head = queue.get_first_lock();
        ASSERT_NE(head, nullptr);
        head = queue.skip_late_locked(c.clock, dropped);
        queue.first_unlock();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->dpts, c.shownTime) << "clock " << c.clock;
        EXPECT_EQ(dropped, c.dropped) << "clock " << c.clock;
        for (int64_t i = 0; i < c.dropped; ++i)
            EXPECT_EQ(records[size_t(i)]->bSet, 0) << "a skipped slot goes back to the decoder";
        EXPECT_EQ(head->bSet, 1);
        EXPECT_EQ(queue.size(), int(4 - c.dropped));
    }
}

}  // namespace
