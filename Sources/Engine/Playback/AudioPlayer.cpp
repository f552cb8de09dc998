/*
 * Feeds 16-bit mono sound to one OpenAL source through a fixed set of buffers, which move from
 * _free to _queued when filled and back once the source is done with them. playSound drives this:
 * it replaces the source when the format changes, fills a free buffer, queues it and starts the
 * source if it is not playing. Without a sound device there is no source, and playSound answers 1.
 * The source is touched only under _sourceLock, which is not recursive, so public methods leave
 * shared work to the Locked helpers.
 */
#include "AudioPlayer.h"

#include "SoundLibraryLog.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcAudio, "tandem.audio")
}

AudioPlayer::AudioPlayer()
{
    openAudioPlayer();
}

AudioPlayer::~AudioPlayer()
{
    closeAudioPlayer();
}

bool AudioPlayer::openAudioPlayer()
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    audioGain = 1.0f;
    lastGain = 1.0f;
    audioSource = 0;
    audioBufferCreateStatus = false;
    _free.clear();
    _queued.clear();
    stDecInfo = _DEC_INFO();
    routeSoundLibraryLog();
    _audioDevice = alcOpenDevice(nullptr);
    if (_audioDevice)
        _audioContext = alcCreateContext(_audioDevice, nullptr);
    if (_audioContext && alcMakeContextCurrent(_audioContext))
        return true;
    qCInfo(lcAudio) << "no sound device; playing silently";
    // Whatever was half opened is undone, and the null context then makes createSource report
    // failure.
    if (_audioContext) {
        alcDestroyContext(_audioContext);
        _audioContext = nullptr;
    }
    if (_audioDevice) {
        alcCloseDevice(_audioDevice);
        _audioDevice = nullptr;
    }
    return false;
}

void AudioPlayer::closeAudioPlayer()
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    // Order matters: the source goes while its context is still current, the context is released
    // before it is destroyed, and the device closes last because OpenAL will not close one that
    // still has contexts.
    deleteSourceLocked();
    if (_audioContext) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(_audioContext);
        _audioContext = nullptr;
    }
    if (_audioDevice) {
        alcCloseDevice(_audioDevice);
        _audioDevice = nullptr;
    }
}

void AudioPlayer::deleteSourceLocked()
{
    if (!audioBufferCreateStatus)
        return;
    ALint state = 0;
    alGetSourcei(audioSource, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        alSourceStop(audioSource);
    // OpenAL refuses to delete a buffer still attached to a source, so the stopped source lets go
    // of its queue first.
    alSourcei(audioSource, AL_BUFFER, 0);
    alDeleteBuffers(kBuffers, audioBuffers);
    alDeleteSources(1, &audioSource);
    audioSource = 0;
    audioBufferCreateStatus = false;
    _free.clear();
    _queued.clear();
}

int32_t AudioPlayer::createSource(const _DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    return createSourceLocked(info);
}

int32_t AudioPlayer::createSourceLocked(const _DEC_INFO *info)
{
    // An unchanged format keeps the source and its queued sound; a change in channels, sample
    // format or rate replaces the source and loses what was still queued.
    if (info->aud_channels == stDecInfo.aud_channels && info->aud_sample_fmt == stDecInfo.aud_sample_fmt
        && info->aud_sample_rate == stDecInfo.aud_sample_rate)
        return audioBufferCreateStatus ? 0 : -1;
    if (!_audioContext)
        return -1;
    deleteSourceLocked();
    // Clears an error left by earlier calls, so that the check below speaks only for these.
    alGetError();
    alGenSources(1, &audioSource);
    alSourcef(audioSource, AL_PITCH, 1.0f);
    alSourcef(audioSource, AL_GAIN, audioGain);
    alSourcei(audioSource, AL_LOOPING, AL_FALSE);
    alGenBuffers(kBuffers, audioBuffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &audioSource);
        audioSource = 0;
        return -1;
    }
    audioBufferCreateStatus = true;
    _free.assign(audioBuffers, audioBuffers + kBuffers);
    _queued.clear();
    stDecInfo = *info;
    return 1;
}

int32_t AudioPlayer::playSound(const _DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    if (createSourceLocked(info) == -1)
        return 1;
    // Whole 16-bit samples only: 2049 bytes become 2048, entered in _queued as 1024 samples.
    const int32_t bytes = info->linesize[0] & ~1;
    if (bytes <= 0)
        return 0;
    // Finished buffers are taken back here only once none is free, so until then they still count
    // in _queued and queuedBuffers.
    if (_free.empty())
        reclaimLocked();
    if (_free.empty())
        return -1;
    const ALuint buffer = _free.back();
    _free.pop_back();
    alGetError();
    alBufferData(buffer, AL_FORMAT_MONO16, info->data[0], bytes, info->aud_sample_rate);
    alSourceQueueBuffers(audioSource, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        qCWarning(lcAudio) << "failed to queue sound";
        // Without this, each failure would shrink the ring by one buffer.
        _free.push_back(buffer);
        return 1;
    }
    _queued.emplace_back(buffer, bytes / 2);
    // Started with the first buffer, and again after running dry.
    ALint state = 0;
    alGetSourcei(audioSource, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(audioSource);
    return 0;
}

void AudioPlayer::reclaimLocked()
{
    ALint processed = 0;
    alGetSourcei(audioSource, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !_queued.empty(); --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(audioSource, 1, &buffer);
        // Buffers come off in the order they went on.
        _queued.pop_front();
        _free.push_back(buffer);
    }
}

void AudioPlayer::playSoundStop()
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    if (!audioBufferCreateStatus)
        return;
    // Also when the sound ran dry on its own: a stopped source keeps its buffers, and playing it
    // again would start with them, sound that belongs to what stopped.
    alSourceStop(audioSource);
    // Stopping marks every queued buffer processed, so all of them come off the source.
    reclaimLocked();
}

int32_t AudioPlayer::queuedBuffers()
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    if (!audioBufferCreateStatus)
        return 0;
    ALint queued = 0;
    alGetSourcei(audioSource, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

double AudioPlayer::queuedSeconds()
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    if (!audioBufferCreateStatus || stDecInfo.aud_sample_rate <= 0)
        return _audioContext ? 0 : -1;
    ALint state = 0;
    alGetSourcei(audioSource, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        return 0;
    // The offset counts from the start of the first buffer still on the source.
    ALint offset = 0;
    alGetSourcei(audioSource, AL_SAMPLE_OFFSET, &offset);
    int64_t samples = 0;
    for (const auto &queued : _queued)
        samples += queued.second;
    // Finished buffers not yet reclaimed are in both the sum and the offset, so they cancel out:
    // three of 1024 samples at 48000 Hz with offset 1500 leave 1572, about 33 ms.
    return std::max<int64_t>(0, samples - offset) / double(stDecInfo.aud_sample_rate);
}

void AudioPlayer::setVolumeGain(float gain)
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    // Only the step from audible to silent saves the gain, so muting twice keeps the value
    // setMute(false) restores.
    if (gain <= 0 && audioGain > 0)
        lastGain = audioGain.load();
    _mute = gain <= 0;
    audioGain = gain;
    if (audioBufferCreateStatus)
        alSourcef(audioSource, AL_GAIN, gain);
}

void AudioPlayer::setMute(bool mute)
{
    setVolumeGain(mute ? 0.0f : lastGain.load());
}
