#pragma once

#include <atomic>
#include <cstdint>

struct AVFrame;

// One decoded frame: a picture as the decoder made it (its planes, yuv420p or nv12) or a buffer
// of mono signed 16-bit sound.
// A picture's planes belong to FFmpeg's frame in `frame`, a reference taken from the codec (not a
// copy); data and linesize point into it (Y, then U and V, or UV interleaved for nv12).
// nColorSpace and nColorRange are FFmpeg's AVColorSpace and AVColorRange of the picture, and
// nSerial is new for every picture the decoder puts in a record, so a view can tell a picture it
// already has from a new one in the same record. Sound uses pBuf.
// Records live in a DecoderQueue's ring, which owns `frame` and pBuf; everyone else holds plain
// pointers to them, and a copy of a record points to the same planes.
// bSet counts the claims on the record, and the slot may be refilled only when none is left: the
// decode thread sets it to 1 when it queues the record, that claim passes to the view the record is
// handed over to, and the paused state adds one for each view it lends the still queued head to.
// Whoever shows the picture gives its claim back from another thread, so it is atomic; the other
// fields are published through the queue's lock.
struct _DEC_INFO {
    int32_t nStreamType = 0;
    uint8_t *pBuf = nullptr;
    int32_t nBufSize = 0;
    double dpts = 0;
    uint8_t *data[8] = {};
    int32_t linesize[8] = {};
    int32_t nFormat = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nChannel = 0;
    int32_t aud_channels = 0;
    int32_t aud_sample_fmt = 0;
    int32_t aud_sample_rate = 0;
    AVFrame *frame = nullptr;
    int32_t nColorSpace = 2;  // AVCOL_SPC_UNSPECIFIED
    int32_t nColorRange = 0;  // AVCOL_RANGE_UNSPECIFIED
    uint64_t nSerial = 0;
    // The recording of a trip the record belongs to (its index among the trip's parts), set by
    // the play thread as it hands a picture over.
    int32_t nPart = 0;
    std::atomic<int32_t> bSet{0};

    // Gives one claim back once the picture has been read; never below none.
    void giveBack()
    {
        int32_t held = bSet.load();
        while (held > 0 && !bSet.compare_exchange_weak(held, held - 1)) {
        }
    }

    _DEC_INFO() = default;
    _DEC_INFO(const _DEC_INFO &other) { *this = other; }
    _DEC_INFO &operator=(const _DEC_INFO &other)
    {
        if (this == &other)
            return *this;
        nStreamType = other.nStreamType;
        pBuf = other.pBuf;
        nBufSize = other.nBufSize;
        dpts = other.dpts;
        for (int i = 0; i < 8; ++i) {
            data[i] = other.data[i];
            linesize[i] = other.linesize[i];
        }
        nFormat = other.nFormat;
        nWidth = other.nWidth;
        nHeight = other.nHeight;
        nChannel = other.nChannel;
        aud_channels = other.aud_channels;
        aud_sample_fmt = other.aud_sample_fmt;
        aud_sample_rate = other.aud_sample_rate;
        frame = other.frame;
        nColorSpace = other.nColorSpace;
        nColorRange = other.nColorRange;
        nSerial = other.nSerial;
        nPart = other.nPart;
        bSet = other.bSet.load();
        return *this;
    }
};
