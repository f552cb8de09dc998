#include "MediaFixtures.h"
#include "PlaybackManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class GivingBack : public PlaybackManagerDelegate {
public:
    void notifyPlaybackEnds(PlaybackManager *) override {}
    void displayVideo(_DEC_INFO *info) override { info->giveBack(); }
    int32_t playSound(_DEC_INFO *) override { return 0; }
    void playControl(bool) override {}
};

RecFileUnitPtr pair()
{
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(media::frontWithSound());
    unit->setSubfilePath(media::rearSilent());
    return unit;
}

// Two threads asking for opposite things at once, as a window and a stop on another thread once
// did: one opens and closes, the other plays and stops. The manager carries the calls out one at
// a time; none walks a decoder list another is emptying, and no play thread is joined twice.
TEST(PlaybackManagerControl, CloseOnOneThreadWhilePlayAndStopRunOnAnother)
{
    PlaybackManager manager;
    GivingBack delegate;
    manager.setDelegate(&delegate);
    const RecFileUnitPtr unit = pair();
    ASSERT_FALSE(unit->filePath().isEmpty());
    std::atomic<bool> done{false};
    std::atomic<int> plays{0};

    std::thread player([&] {
        while (!done) {
            if (manager.playFile() == 0)
                ++plays;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            manager.stopFile();
        }
    });
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(manager.openFile(unit), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        manager.closeFile();
    }
    done = true;
    player.join();
    EXPECT_GT(plays.load(), 0) << "the two threads did meet";

    // Whole afterwards: the next recording opens and plays.
    ASSERT_EQ(manager.openFile(unit), 0);
    EXPECT_EQ(manager.decoderCount(), 2);
    EXPECT_EQ(manager.playFile(), 0);
    EXPECT_EQ(manager.playStatus(), 1);
    manager.closeFile();
    EXPECT_EQ(manager.playStatus(), 0);
}

}  // namespace
