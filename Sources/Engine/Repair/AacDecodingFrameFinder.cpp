#include "AacDecodingFrameFinder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Sound runs between pictures are a few frames; a window of this size holds many of them, and
// copying it into a packet costs little.
constexpr qint64 kWindow = 64 << 10;

}  // namespace

AacDecodingFrameFinder::AacDecodingFrameFinder(const QByteArray &config)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec || config.isEmpty())
        return;
    _context = avcodec_alloc_context3(codec);
    _packet = av_packet_alloc();
    _frame = av_frame_alloc();
    if (!_context || !_packet || !_frame) {
        avcodec_free_context(&_context);
        return;
    }
    _context->extradata = static_cast<uint8_t *>(av_mallocz(size_t(config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (_context->extradata) {
        std::memcpy(_context->extradata, config.constData(), size_t(config.size()));
        _context->extradata_size = config.size();
    }
    _context->thread_count = 1;
    if (!_context->extradata || avcodec_open2(_context, codec, nullptr) < 0)
        avcodec_free_context(&_context);
}

AacDecodingFrameFinder::~AacDecodingFrameFinder()
{
    avcodec_free_context(&_context);
    av_packet_free(&_packet);
    av_frame_free(&_frame);
}

void AacDecodingFrameFinder::start(const uchar *data, qint64 available)
{
    _data = data;
    _available = std::max<qint64>(available, 0);
    _frameStart = 0;
    _frameLeft = -1;
    feed();
}

void AacDecodingFrameFinder::feed()
{
    if (!_context)
        return;
    avcodec_flush_buffers(_context);
    _packetStart = _frameStart;
    _packetSize = std::min(kWindow, _available - _packetStart);
    av_packet_unref(_packet);
    if (_packetSize <= 0 || av_new_packet(_packet, int(_packetSize)) < 0) {
        _packetSize = 0;
        return;
    }
    std::memcpy(_packet->data, _data + _packetStart, size_t(_packetSize));
    if (avcodec_send_packet(_context, _packet) < 0)
        _packetSize = 0;
    _frameLeft = -1;
}

qint64 AacDecodingFrameFinder::decodeOne()
{
    const int result = avcodec_receive_frame(_context, _frame);
    if (result == AVERROR(EAGAIN))
        return 0;
    if (result < 0)
        return -1;
    const qint64 left = _frame->pkt_size;
    av_frame_unref(_frame);
    return left > 0 && left <= _packetSize ? left : -1;
}

MP4AudioFrameFinder::Frame AacDecodingFrameFinder::next()
{
    if (!_context || _packetSize <= 0)
        return {};
    // Near the end of the window a frame may not fit whole: start a new packet at this frame.
    if (_frameLeft > 0 && _packetStart + _packetSize < _available && _frameLeft < kWindow / 2) {
        feed();
    }
    if (_frameLeft < 0) {
        _frameLeft = decodeOne();
        if (_frameLeft <= 0)
            return {};
        _frameStart = _packetStart + (_packetSize - _frameLeft);
    }
    const qint64 following = decodeOne();
    Frame frame{true, 0};
    if (following > 0) {
        frame.length = _frameLeft - following;
    } else if (following == 0) {
        // The packet ended with this frame; only a packet that reached the data's end says where.
        // The decoder also takes zeros after the last frame as its own, but a frame's last byte
        // holds its end marker and is never zero.
        if (_packetStart + _packetSize == _available) {
            frame.length = _frameLeft;
            while (frame.length > 0 && _data[_frameStart + frame.length - 1] == 0)
                --frame.length;
        }
    }
    _frameStart += frame.length;
    _frameLeft = following > 0 ? following : 0;
    if (frame.length <= 0 || following <= 0) {
        // Nothing more decodes from here on in this packet.
        _packetSize = 0;
    }
    return frame;
}

qint64 AacDecodingFrameFinder::measure(const uchar *data, qint64 available)
{
    if (!_context)
        return 0;
    // Too short a packet runs out before the frame's end; too long leaves bytes that do not
    // decode as a frame of their own.
    for (qint64 length = 1; length <= available; ++length) {
        avcodec_flush_buffers(_context);
        av_packet_unref(_packet);
        if (av_new_packet(_packet, int(length)) < 0)
            break;
        std::memcpy(_packet->data, data, size_t(length));
        if (avcodec_send_packet(_context, _packet) < 0)
            continue;
        if (avcodec_receive_frame(_context, _frame) != 0)
            continue;
        av_frame_unref(_frame);
        if (avcodec_receive_frame(_context, _frame) == AVERROR(EAGAIN))
            return length;
        av_frame_unref(_frame);
    }
    // The finder's own run is spent; a new start() begins afresh.
    _packetSize = 0;
    return 0;
}
