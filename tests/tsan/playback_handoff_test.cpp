#include "MediaFixtures.h"
#include "PlaybackService.h"
#include "PlaybackServiceFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The pictures' way from the play thread to the views on the main thread, with every thread
// that touches it at work at once: the play thread handing pictures over, the decoders refilling
// the slots the views give back, the routing timer, and a stop on another thread. Seeking and
// pausing stay out: there the engine itself gives lent slots back to the decoder (the seek's
// flush, and the paused state's repeated head picture), which is the engine's own matter.
namespace {

using fakes::spinFor;
using fakes::spinUntil;

class PlaybackHandoffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fakes::silenceSound();
        fakes::application();
    }
};

// Runs the stop on a thread of its own while the main loop keeps routing pictures.
void stopElsewhere(PlaybackService &playback)
{
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        playback.stopWithIsForce(true);
        done = true;
    });
    spinUntil([&] { return done.load(); }, 30000);
    stopper.join();
}

TEST_F(PlaybackHandoffTest, PicturesCrossToTheMainThreadWithoutARace)
{
    const QString first = media::frontWithSound(3);
    const QString second = media::frontWithSound(2);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(media::rearSilent(3).isEmpty());
    ASSERT_FALSE(media::rearSilent(2).isEmpty());

    fakes::Window window;
    PlaybackService playback(&window);
    for (const QString &path : {first, second, first}) {
        const size_t frontBefore = window.front.drawn();
        const size_t rearBefore = window.rear.drawn();
        playback.openFileWithUrl(QUrl::fromLocalFile(path));
        playback.playAndPause();
        ASSERT_TRUE(spinUntil([&] { return window.front.drawn() > frontBefore + 15 && window.rear.drawn() > rearBefore + 15; }, 30000));
        spinFor(300);
        stopElsewhere(playback);
        EXPECT_FALSE(window.front.isOn());
    }
    for (int channel : window.front.drawnChannels())
        EXPECT_EQ(channel, 0);
    for (int channel : window.rear.drawnChannels())
        EXPECT_EQ(channel, 1);
}

}  // namespace
