#include "MediaFixtures.h"
#include "PlaybackService.h"
#include "PlaybackServiceFakes.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <thread>

// The pictures' way from the play thread to the views on the main thread, with every thread
// that touches it at work at once: the play thread handing pictures over, the decoders refilling
// the slots the views give back, the routing timer, seeks, pauses and a stop on another thread.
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
        playback.waitUntilIdle();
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
    EXPECT_EQ(window.front.unclaimedCount(), 0);
    EXPECT_EQ(window.rear.unclaimedCount(), 0);
}

// A seek flushes the decoded queues while pictures are on their way to the views, and the paused
// state shows its queued head picture again and again; neither may let the decoder refill a
// record a view has still to read.
TEST_F(PlaybackHandoffTest, SeeksAndPausesLeaveLentPicturesToTheirViews)
{
    const QString path = media::frontWithSound(3);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_FALSE(media::rearSilent(3).isEmpty());

    fakes::Window window;
    PlaybackService playback(&window);
    playback.openFileWithUrl(QUrl::fromLocalFile(path));
    playback.playAndPause();
    ASSERT_TRUE(spinUntil([&] { return window.front.drawn() > 5 && window.rear.drawn() > 5; }, 30000));

    for (int cycle = 0; cycle < 8; ++cycle) {
        const double target = 0.25 * (cycle % 4);
        const size_t before = window.front.drawn();
        playback.setPosition(target);
        // Playing again from the target: pictures keep crossing while the next seek comes.
        ASSERT_TRUE(spinUntil([&] { return window.front.drawn() > before + 3; }, 30000));
        playback.pause();
        // The paused state shows its head every 50 ms; these are several showings of it.
        spinFor(160);
        playback.setPosition(target + 1.0);
        spinFor(160);
        playback.playAndPause();
        spinFor(60);
    }
    stopElsewhere(playback);

    EXPECT_EQ(window.front.unclaimedCount(), 0);
    EXPECT_EQ(window.rear.unclaimedCount(), 0);
}

// The map reads the recording's GPS fixes on the main thread, also while the window's stop on
// another thread empties them; it gets the whole list or an empty one.
TEST_F(PlaybackHandoffTest, GpsFixesReadDuringAStopElsewhereAreWholeOrEmpty)
{
    const QString path = qEnvironmentVariable("TANDEM_SAMPLE_CARD") + "/Record/2018-03-01-09h-05m-30s_F_normal.mp4";
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "TANDEM_SAMPLE_CARD does not hold a card";

    fakes::Window window;
    PlaybackService playback(&window);
    for (int cycle = 0; cycle < 6; ++cycle) {
        playback.openFileWithUrl(QUrl::fromLocalFile(path));
        playback.playAndPause();
        playback.waitUntilIdle();
        const std::optional<QList<UserDataPtr>> whole = playback.gpsSamples();
        ASSERT_TRUE(whole && !whole->isEmpty());
        spinFor(100 * cycle);

        std::atomic<bool> done{false};
        std::thread stopper([&] {
            playback.stopWithIsForce(true);
            playback.waitUntilIdle();
            done = true;
        });
        while (!done) {
            const std::optional<QList<UserDataPtr>> seen = playback.gpsSamples();
            if (seen && !seen->isEmpty()) {
                EXPECT_EQ(seen->size(), whole->size());
            }
            QCoreApplication::processEvents();
        }
        stopper.join();
        const std::optional<QList<UserDataPtr>> after = playback.gpsSamples();
        EXPECT_TRUE(!after || after->isEmpty());
    }
}

}  // namespace
