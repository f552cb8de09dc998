#include "AudioPlayer.h"
#include "MediaFixtures.h"
#include "PlaybackManager.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const bool silentSound = [] {
    QFile conf(media::folder().filePath("alsoft.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write("[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\n[wave]\nfile=");
    conf.write(QFile::encodeName(media::folder().filePath("stress.wav")) + "\n");
    conf.close();
    qputenv("ALSOFT_CONF", QFile::encodeName(conf.fileName()));
    return true;
}();

// Plays the part of the playback service and the views: pictures are queued on the play thread
// and given back from another thread, as the window's timer does after drawing them.
class ViewerDelegate : public PlaybackManagerDelegate {
public:
    explicit ViewerDelegate(AudioPlayer &audio) : _audio(audio), _viewer([this] { view(); }) {}

    ~ViewerDelegate() override
    {
        {
            std::lock_guard<std::mutex> lock(_lock);
            _quit = true;
        }
        _changed.notify_all();
        _viewer.join();
    }

    void notifyPlaybackEnds(PlaybackManager *) override { ++ends; }
    void displayVideo(_DEC_INFO *info) override
    {
        ++pictures;
        std::lock_guard<std::mutex> lock(_lock);
        _pending.push_back(info);
        _changed.notify_all();
    }
    int32_t playSound(_DEC_INFO *info) override { return _audio.playSound(info); }
    double soundQueuedSeconds() override { return _audio.queuedSeconds(); }
    void playControl(bool) override { _audio.playSoundStop(); }

    // Called once playback has stopped and before the queues are freed.
    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(_lock);
        for (_DEC_INFO *info : _pending)
            info->giveBack();
        _pending.clear();
    }

    std::atomic<int> ends{0};
    std::atomic<int> pictures{0};

private:
    void view()
    {
        std::unique_lock<std::mutex> lock(_lock);
        while (!_quit) {
            _changed.wait_for(lock, std::chrono::milliseconds(10));
            while (!_pending.empty()) {
                _DEC_INFO *info = _pending.front();
                volatile uint8_t first = info->data[0][0];  // "draws" the picture
                (void)first;
                info->giveBack();
                _pending.pop_front();
            }
        }
    }

    AudioPlayer &_audio;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<_DEC_INFO *> _pending;
    bool _quit = false;
    std::thread _viewer;
};

// Open, every request at random moments, stop, play again, close: many times over. Each cycle
// opens the recordings `parts` makes; the whole runs 3 s whichever they are.
void stressCycles(const std::function<std::vector<RecFileUnitPtr>()> &parts)
{
    AudioPlayer audio;
    ViewerDelegate delegate(audio);
    std::mt19937 random(20240501);
    const Clock::time_point start = Clock::now();
    int cycles = 0;
    for (; cycles < 40 && Clock::now() - start < std::chrono::seconds(40); ++cycles) {
        PlaybackManager manager;
        manager.setDelegate(&delegate);
        ASSERT_EQ(manager.openTrip(parts()), 0);
        ASSERT_EQ(manager.playFile(), 0);
        const int steps = 3 + int(random() % 8);
        for (int step = 0; step < steps; ++step) {
            switch (random() % 7) {
            case 0:
                manager.setPosition(double(random() % 3000) / 1000.0);
                break;
            case 1:
                manager.setPlaybackSpeed(random() % 2 ? 2.0 : 1.0);
                break;
            case 2:
                manager.pauseFile();
                break;
            case 3:
                manager.resumeFile();
                break;
            case 4:
                manager.SetBright(int(random() % 101) - 50);
                break;
            case 5: {
                int width = 320;
                manager.readCurrentVideo(int(random() % 2), [&](const _DEC_INFO &head) {
                    width = head.nWidth;
                    volatile uint8_t corner = head.data[0][0];  // a snapshot reads the pixels
                    (void)corner;
                });
                EXPECT_EQ(width, 320);
                break;
            }
            default:
                manager.getPosition();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
        }
        if (random() % 4 == 0) {
            manager.stopFile();
            delegate.releaseAll();
            manager.setPlaybackSpeed(1.0);
            ASSERT_EQ(manager.playFile(), 0) << "plays again after a stop";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        manager.stopFile();
        delegate.releaseAll();
        manager.closeFile();
    }
    EXPECT_GT(cycles, 10);
    EXPECT_GT(delegate.pictures.load(), cycles);
}

RecFileUnitPtr pair(const QString &front, const QString &rear)
{
    auto unit = std::make_shared<RecFileUnit>();
    unit->setFilePath(front);
    unit->setSubfilePath(rear);
    return unit;
}

TEST(PlaybackStress, ManyCyclesOfEveryRequestOnTwoChannels)
{
    ASSERT_TRUE(silentSound);
    const QString front = media::frontWithSound(3);
    const QString rear = media::rearSilent(3);
    ASSERT_FALSE(front.isEmpty());
    ASSERT_FALSE(rear.isEmpty());
    stressCycles([&] { return std::vector<RecFileUnitPtr>{pair(front, rear)}; });
}

// The same over a trip of three one-second recordings: seeks land in every part, and the next
// part is opened, taken over and closed on threads of its own while requests keep coming.
TEST(PlaybackStress, ManyCyclesOfEveryRequestOverATripsCuts)
{
    ASSERT_TRUE(silentSound);
    const QString front = media::frontWithSound(1);
    const QString rear = media::rearSilent(1);
    ASSERT_FALSE(front.isEmpty());
    ASSERT_FALSE(rear.isEmpty());
    stressCycles([&] {
        return std::vector<RecFileUnitPtr>{pair(front, rear), pair(front, {}), pair(front, rear)};
    });
}

}  // namespace
