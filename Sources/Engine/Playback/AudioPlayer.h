#pragma once

#include "DecInfo.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

// Plays the front channel's decoded sound through OpenAL: one source fed from a ring of
// kBuffers buffers. The source starts with the first buffer queued; each later one takes a
// buffer the source has finished. The ring holds about a third of a second of 1024-sample
// records at 48 kHz (16 x 21.3 ms = 341 ms): on a loaded machine the play thread was seen away
// for up to 245 ms, and the output must not run dry meanwhile. What is queued delays nothing:
// the play thread hands each record over ahead of its time and places it on the play clock
// (queuedSeconds says where the output is).
class AudioPlayer {
public:
    static constexpr int kBuffers = 16;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    bool openAudioPlayer();
    void closeAudioPlayer();
    // 0 source kept, 1 created, -1 failed.
    int32_t createSource(const _DEC_INFO *info);
    // The samples data[0] .. data[0] + linesize[0] (mono 16-bit) are copied: 0 taken, -1 no
    // buffer free yet (offer it again later), 1 no source (drop it).
    int32_t playSound(const _DEC_INFO *info);
    // Stops the sound and lets go of every buffer the source still holds.
    void playSoundStop();
    // Buffers queued on the source now.
    int32_t queuedBuffers();
    // How long the sound queued and not yet played lasts: 0 when the output has run dry (or
    // not started), -1 when there is no output at all.
    double queuedSeconds();

    float volumeGain() const { return audioGain; }
    void setVolumeGain(float gain);
    bool mute() const { return _mute; }
    void setMute(bool mute);

private:
    int32_t createSourceLocked(const _DEC_INFO *info);
    void deleteSourceLocked();
    // Takes the buffers the source has finished off it, back to the free ones.
    void reclaimLocked();

    ALCdevice_struct *_audioDevice = nullptr;
    ALCcontext_struct *_audioContext = nullptr;
    uint32_t audioSource = 0;
    uint32_t audioBuffers[kBuffers] = {};
    // Buffers not on the source, and those on it in queue order with their lengths in samples.
    std::vector<uint32_t> _free;
    std::deque<std::pair<uint32_t, int32_t>> _queued;
    std::atomic<float> audioGain{1.0f};
    std::atomic<float> lastGain{1.0f};
    bool audioBufferCreateStatus = false;
    _DEC_INFO stDecInfo;
    std::atomic<bool> _mute{false};
    // The play thread feeds and stops the source while the main thread sets its gain; OpenAL's
    // error state is shared, so the two take turns.
    std::mutex _sourceLock;
};
