#include "SeekRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The decode thread's and the reader's halves of a seek, as the decoder's threads take them up,
// against seeks asked as fast as they come from another thread: the reader never seeks for a
// request whose flush is still to come (the flush would throw away the key frame it queues), and
// the last request asked is carried out by both.
TEST(SeekRequest, TheReaderNeverSeeksBeforeTheFlushOfItsRequestAndNoneIsLost)
{
    SeekRequest seek;
    constexpr int kSeeks = 2000000;
    std::atomic<bool> asking{true};
    // The number of the last request flushed, and of the last one the reader carried out.
    std::atomic<uint64_t> flushed{0};
    std::atomic<uint64_t> read{0};
    std::atomic<int> early{0};

    std::thread decode([&] {
        while (asking || seek.pending()) {
            SeekRequest::Token token;
            if (seek.flushDue(token)) {
                flushed = SeekRequest::number(token);
                seek.flushDone(token);
            }
        }
    });
    std::thread reader([&] {
        while (asking || seek.pending()) {
            SeekRequest::Token token;
            if (!seek.readDue(token))
                continue;
            if (flushed < SeekRequest::number(token))
                ++early;
            read = SeekRequest::number(token);
            seek.readDone(token);
        }
    });
    for (int i = 0; i < kSeeks; ++i)
        seek.ask(i);
    asking = false;
    decode.join();
    reader.join();

    EXPECT_EQ(early, 0) << "seeks taken up by the reader before their flush";
    EXPECT_FALSE(seek.pending());
    EXPECT_EQ(flushed, uint64_t(kSeeks));
    EXPECT_EQ(read, uint64_t(kSeeks));
    EXPECT_EQ(seek.target(), kSeeks - 1);
}

TEST(SeekRequest, ACancelDropsTheRequestAndANewOneStartsWithTheFlush)
{
    SeekRequest seek;
    SeekRequest::Token token;
    EXPECT_FALSE(seek.pending());
    seek.ask(3.5);
    EXPECT_TRUE(seek.pending());
    EXPECT_FALSE(seek.readDue(token));
    seek.cancel();
    EXPECT_FALSE(seek.pending());
    EXPECT_FALSE(seek.flushDue(token));

    seek.ask(1.0);
    ASSERT_TRUE(seek.flushDue(token));
    // Asked again before the flush is done: the flush is due again, for the new target.
    seek.ask(2.0);
    seek.flushDone(token);
    EXPECT_FALSE(seek.readDue(token));
    ASSERT_TRUE(seek.flushDue(token));
    seek.flushDone(token);
    ASSERT_TRUE(seek.readDue(token));
    EXPECT_EQ(seek.target(), 2.0);
    seek.readDone(token);
    EXPECT_FALSE(seek.pending());
}

}  // namespace
