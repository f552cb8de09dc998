#pragma once

#include "IDecoder.h"
#include "PacketQueue.h"
#include "PictureColour.h"
#include "SeekRequest.h"
#include "WakeSignal.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Decodes one channel file with FFmpeg. A read thread demuxes packets into packet queues and a
// decode thread turns them into pictures and mono 16-bit sound in the decoded queues. A picture
// stays as the codec made it (yuv420p or nv12, referenced, not copied); any other format is
// converted once to yuv420p. Brightness and contrast are the views' business (pictureAdjust).
// Pictures are decoded by the graphics hardware through FFmpeg's VA-API when the preference
// HardwareDecoding (QSettings "Tandem"/"Tandem": "auto", the default, or "off") allows it and a
// device takes the stream, and in software otherwise, also from the moment a device fails.
class FFMpegDecoder : public IDecoder {
public:
    FFMpegDecoder();
    ~FFMpegDecoder() override;

    int32_t openFile(const QString &path) override;
    void closeFile() override;
    int32_t playFile() override;
    void stopFile() override;
    int32_t seekStatus() override;
    double getPlayLength() override;
    double frameDuration() const override;
    void setPosition(double seconds) override;
    void setBright(int32_t value) override;
    void setContrast(int32_t value) override;

    int32_t stream_component_open(int streamIndex);
    void stream_component_close(int streamIndex);
    bool initAudioFilter();
    void exitAudioFilter();

    // The location FFmpeg is given: a "file:" URL of the plain path, so no other protocol is used.
    static QByteArray localUrl(const QString &path);
    // Sound stream index chosen at open, or -1.
    int audioStreamIndex() const { return st_index[1]; }
    int videoStreamIndex() const { return st_index[0]; }

private:
    void thread_read();
    void thread_decode();

    void seekDemuxer();
    void readOnePacket(AVPacket *packet);
    void endOfInput();
    bool decodeAudioPacket(AVPacket *packet, AVFrame *frame, AVFrame *filtered);
    void sendVideoPacket(AVPacket *packet);
    int receiveVideoFrame();
    bool queuePendingPicture();
    bool fillPicture(_DEC_INFO *record);
    // FFMpegDecoderHardware.cpp: sets a video codec context up for hardware decoding when the
    // preference and a device allow it, and says on tandem.decoder which path the channel took.
    void setUpHardware(AVCodecContext *context, const AVCodec *codec);
    // A picture the hardware made, copied to memory in _transferFrame; false if the copy failed.
    bool transferHardwarePicture();
    // The device failed mid-stream: the codec is opened again in software and decoding starts
    // again from the key frame before the last picture queued.
    void fallBackToSoftware(const char *why);
    bool openVideoCodec(AVCodecContext *&context, const AVStream *stream, bool hardware);
    void releaseHardware();
    void flushForSeek();
    void wake();

    AVFormatContext *ic = nullptr;
    int st_index[5] = {-1, -1, -1, -1, -1};
    AVStream *video_st = nullptr;
    AVStream *audio_st = nullptr;
    AVCodecContext *_videoCodec = nullptr;
    AVCodecContext *_audioCodec = nullptr;
    std::unique_ptr<PacketQueue> qVideoPacket;
    std::unique_ptr<PacketQueue> qAudioPacket;

    std::thread threadRead;
    std::thread threadDecode;
    std::atomic<bool> _cancelRead{false};
    std::atomic<bool> _cancelDecode{false};
    // Read and decode threads sleep on this; queue changes, seeks and stops wake them.
    WakeSignal _signal;

    // The seek asked for, in the file's own time: flushed by the decode thread, then carried out
    // by the reader.
    SeekRequest _seek;
    // Held while the reader queues a packet and while the decode thread empties the packet
    // queues for a seek, so a packet read before a seek cannot be queued after its flush.
    std::mutex _packetGate;
    // The demuxer has nothing more of the video stream until the next seek.
    std::atomic<bool> _videoInputEnded{false};

    bool useFilterAudio = false;
    AVFilterGraph *graphFilter = nullptr;
    AVFilterContext *src_ctx = nullptr;
    AVFilterContext *sink_ctx = nullptr;
    double volumeLevel = 4.0;

    // Decode-thread state.
    AVFrame *_videoFrame = nullptr;
    bool _pictureWaiting = false;
    bool _drainSent = false;
    SwsContext *_scaler = nullptr;
    int _scalerWidth = 0;
    int _scalerHeight = 0;
    int _scalerFormat = -1;
    std::vector<uint8_t> _samples;
    double _lastPictureTime = 0;

    // Hardware decoding: the device (null for software), the codec's picture format for it.
    AVBufferRef *_hwDevice = nullptr;
    int _hwPixelFormat = -1;
    bool _hwActive = false;
    AVFrame *_transferFrame = nullptr;
};

// The HardwareDecoding preference: false when the user turned hardware decoding off.
bool hardwareDecodingAllowed();
