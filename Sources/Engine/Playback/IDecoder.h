#pragma once

#include "DecoderQueue.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class WakeSignal;

// What the playback manager sees of one channel's decoder: its file status, its decoded queues
// and the requests it carries out. The base class plays nothing; FFMpegDecoder does the work.
class IDecoder {
public:
    static std::unique_ptr<IDecoder> create();

    IDecoder() = default;
    virtual ~IDecoder() = default;
    IDecoder(const IDecoder &) = delete;
    IDecoder &operator=(const IDecoder &) = delete;

    virtual int32_t openFile(const QString &path);
    virtual void closeFile() {}
    virtual int32_t playFile();
    virtual void stopFile() {}
    virtual int32_t seekStatus() { return 0; }
    virtual double getPlayLength() { return 0; }
    // How long one picture stays on screen, from the stream's frame rate; 0 when unknown.
    virtual double frameDuration() const { return 0; }
    virtual void setPosition(double seconds) {}
    virtual void setBright(int32_t value) {}
    virtual void setContrast(int32_t value) {}

    uint64_t getMyID() const { return myID; }
    // Told whenever a frame is queued, a stream ends or a seek has been carried out, so the play
    // thread can sleep until then.
    void setWakeSignal(WakeSignal *signal) { _owner = signal; }
    // Where the file's time 0 sits on the play clock: its frames are queued at their own time
    // plus this, and a position asked for is on the play clock too. 0 but for the later
    // recordings of a trip, which follow the ones before on one clock.
    void setTimeOffset(double seconds) { _timeOffset = seconds; }
    double timeOffset() const { return _timeOffset; }

    uint64_t myID = 0;
    // -1 no such stream, 0 reading, 1 ended.
    std::atomic<int32_t> video_fs{-1};
    std::atomic<int32_t> audio_fs{-1};
    std::unique_ptr<DecoderQueue> decQVideo;
    std::unique_ptr<DecoderQueue> decQAudio;

protected:
    WakeSignal *_owner = nullptr;
    double _timeOffset = 0;
};
