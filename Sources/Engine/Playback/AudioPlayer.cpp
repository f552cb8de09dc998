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
    nPlayBufPos = 0;
    stDecInfo = _DEC_INFO();
    routeSoundLibraryLog();
    _audioDevice = alcOpenDevice(nullptr);
    if (_audioDevice)
        _audioContext = alcCreateContext(_audioDevice, nullptr);
    if (_audioContext && alcMakeContextCurrent(_audioContext))
        return true;
    qCInfo(lcAudio) << "no sound device; playing silently";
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
    alSourcei(audioSource, AL_BUFFER, 0);
    alDeleteBuffers(5, audioBuffers);
    alDeleteSources(1, &audioSource);
    audioSource = 0;
    audioBufferCreateStatus = false;
}

int32_t AudioPlayer::createSource(const _DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    return createSourceLocked(info);
}

int32_t AudioPlayer::createSourceLocked(const _DEC_INFO *info)
{
    if (info->aud_channels == stDecInfo.aud_channels && info->aud_sample_fmt == stDecInfo.aud_sample_fmt
        && info->aud_sample_rate == stDecInfo.aud_sample_rate)
        return audioBufferCreateStatus ? 0 : -1;
    if (!_audioContext)
        return -1;
    deleteSourceLocked();
    alGetError();
    alGenSources(1, &audioSource);
    alSourcef(audioSource, AL_PITCH, 1.0f);
    alSourcef(audioSource, AL_GAIN, audioGain);
    alSourcei(audioSource, AL_LOOPING, AL_FALSE);
    alGenBuffers(5, audioBuffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &audioSource);
        audioSource = 0;
        return -1;
    }
    audioBufferCreateStatus = true;
    nPlayBufPos = 0;
    stDecInfo = *info;
    return 1;
}

int32_t AudioPlayer::playSound(const _DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    if (createSourceLocked(info) == -1)
        return 1;
    const ALvoid *samples = info->data[0];
    const ALsizei bytes = info->linesize[0];
    const ALsizei rate = info->aud_sample_rate;
    if (nPlayBufPos <= 4) {
        alBufferData(audioBuffers[nPlayBufPos], AL_FORMAT_MONO16, samples, bytes, rate);
        ++nPlayBufPos;
        return 0;
    }
    if (nPlayBufPos == 5) {
        alGetError();
        alSourceQueueBuffers(audioSource, 5, audioBuffers);
        alSourcePlay(audioSource);
        if (alGetError() != AL_NO_ERROR)
            qCWarning(lcAudio) << "failed to play sound";
        else
            nPlayBufPos = 6;
    }
    ALint processed = 0;
    alGetSourcei(audioSource, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return -1;
    ALuint buffer = 0;
    alSourceUnqueueBuffers(audioSource, 1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples, bytes, rate);
    alSourceQueueBuffers(audioSource, 1, &buffer);
    ALint state = 0;
    alGetSourcei(audioSource, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(audioSource);
    return 0;
}

void AudioPlayer::playSoundStop()
{
    std::lock_guard<std::mutex> lock(_sourceLock);
    if (!audioBufferCreateStatus)
        return;
    nPlayBufPos = 0;
    // Also when the sound ran dry on its own: a stopped source keeps its buffers, and playing it
    // again would start with them, sound that belongs to what stopped.
    alSourceStop(audioSource);
    ALint queued = 0;
    alGetSourcei(audioSource, AL_BUFFERS_QUEUED, &queued);
    ALuint buffers[5];
    // Stopping marks every queued buffer processed, so all of them come off the source.
    if (queued > 0)
        alSourceUnqueueBuffers(audioSource, std::min<ALint>(queued, 5), buffers);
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

void AudioPlayer::setVolumeGain(float gain)
{
    std::lock_guard<std::mutex> lock(_sourceLock);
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
