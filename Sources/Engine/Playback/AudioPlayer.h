#pragma once

#include "DecInfo.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct ALCdevice_struct;
struct ALCcontext_struct;

// Plays the front channel's decoded sound through OpenAL: one source fed from a ring of five
// buffers. Five buffers are loaded before the source starts; each later one replaces a buffer the
// source has finished.
class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    bool openAudioPlayer();
    void closeAudioPlayer();
    // 0 source kept, 1 created, -1 failed.
    int32_t createSource(const _DEC_INFO *info);
    // 0 taken, -1 no buffer free yet (offer it again later), 1 no source (drop it).
    int32_t playSound(const _DEC_INFO *info);
    // Stops the sound and lets go of every buffer the source still holds.
    void playSoundStop();
    // Buffers queued on the source now.
    int32_t queuedBuffers();

    float volumeGain() const { return audioGain; }
    void setVolumeGain(float gain);
    bool mute() const { return _mute; }
    void setMute(bool mute);

private:
    int32_t createSourceLocked(const _DEC_INFO *info);
    void deleteSourceLocked();

    ALCdevice_struct *_audioDevice = nullptr;
    ALCcontext_struct *_audioContext = nullptr;
    uint32_t audioSource = 0;
    uint32_t audioBuffers[5] = {};
    std::atomic<float> audioGain{1.0f};
    std::atomic<float> lastGain{1.0f};
    bool audioBufferCreateStatus = false;
    _DEC_INFO stDecInfo;
    int32_t nPlayBufPos = 0;
    std::atomic<bool> _mute{false};
    // The play thread feeds and stops the source while the main thread sets its gain; OpenAL's
    // error state is shared, so the two take turns.
    std::mutex _sourceLock;
};
