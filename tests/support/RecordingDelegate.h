#pragma once

#include "AudioPlayer.h"
#include "PlaybackManager.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Notes every call the play thread makes, and gives pictures back as a view does after drawing.
class RecordingDelegate : public PlaybackManagerDelegate {
public:
    using Clock = std::chrono::steady_clock;
    struct Shown {
        int channel;
        double dpts;
        Clock::time_point at;
        // When the picture fell due on the play clock (manager set), min() for a paused loan.
        Clock::time_point due;
    };

    void notifyPlaybackEnds(PlaybackManager *) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ends.push_back(Clock::now());
    }
    void displayVideo(_DEC_INFO *info) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const Clock::time_point due = manager ? manager->dueTimeOfHandover() : Clock::time_point();
        shown.push_back({info->nChannel, info->dpts, Clock::now(), due});
        info->giveBack();
    }
    // A sound record taken: when it starts and how long its mono 16-bit samples last.
    struct Heard {
        double dpts;
        double seconds;
    };
    int32_t playSound(_DEC_INFO *info) override
    {
        const int32_t taken = soundOutput ? soundOutput->playSound(info) : 0;
        std::lock_guard<std::mutex> lock(mutex);
        if (taken >= 0) {
            ++sounds;
            const double rate = info->aud_sample_rate > 0 ? info->aud_sample_rate : 1;
            heard.push_back({info->dpts, info->linesize[0] / 2 / rate});
        }
        return taken;
    }
    void playControl(bool) override
    {
        if (soundOutput)
            soundOutput->playSoundStop();
    }
    double soundQueuedSeconds() override { return soundOutput ? soundOutput->queuedSeconds() : -1; }
    std::vector<Heard> heardCopy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }

    // The manager whose play clock the due times are read from; none by default.
    const PlaybackManager *manager = nullptr;
    // Where the sound goes besides being noted; none by default.
    AudioPlayer *soundOutput = nullptr;

    std::vector<Shown> shownCopy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }
    std::vector<Clock::time_point> endsCopy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ends;
    }
    int soundCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sounds;
    }

    // Waits until `done` holds for what was recorded, or `seconds` have passed.
    template <typename Predicate>
    bool waitFor(double seconds, Predicate done)
    {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

private:
    std::mutex mutex;
    std::vector<Shown> shown;
    std::vector<Clock::time_point> ends;
    std::vector<Heard> heard;
    int sounds = 0;
};
