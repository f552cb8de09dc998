#include "DecoderLog.h"
#include "FFMpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

// Read errors in a row after which the file counts as ended (a card pulled out mid-play).
constexpr int kReadErrorsEndingFile = 3;

// Every picture put in a record gets a number of its own, in the whole process.
std::atomic<uint64_t> pictureSerial{0};

double seconds(int64_t ticks, AVRational timeBase)
{
    return double(ticks) * av_q2d(timeBase);
}

}  // namespace

void FFMpegDecoder::thread_read()
{
    bool waitingForKey = true;
    bool seekFailureLogged = false;
    int errorsInRow = 0;
    AVPacket *packet = av_packet_alloc();
    while (packet && !_cancelRead) {
        const uint64_t ticket = _signal.ticket();
        SeekRequest::Token seek;
        if (_seek.pending()) {
            if (!_seek.readDue(seek)) {
                // The decode thread flushes first; it wakes this thread when done.
                _signal.waitFor(ticket, 0.05);
                continue;
            }
            if (audio_st)
                audio_fs = 0;
            video_fs = 0;
            _videoInputEnded = false;
            // The seek lands on the key frame at or before the target itself: aiming earlier
            // would only decode more pictures that the play thread throws away.
            const int64_t target = int64_t(_seek.target() * 1000000 + 0.5);
            int64_t ts = av_rescale_q(target < 0 ? 0 : target, AVRational{1, 1000000}, video_st->time_base);
            if (video_st->duration != AV_NOPTS_VALUE && ts > video_st->duration)
                ts = video_st->duration;
            if (avformat_seek_file(ic, st_index[AVMEDIA_TYPE_VIDEO], INT64_MIN, ts, ts, 0) >= 0) {
                _seek.readDone(seek);
                seekFailureLogged = false;
                waitingForKey = true;
                errorsInRow = 0;
                if (_owner)
                    _owner->notify();
            } else if (!seekFailureLogged) {
                qCWarning(lcDecoder) << "failed to seek";
                seekFailureLogged = true;
            }
        }

        const bool wanted = (qVideoPacket && qVideoPacket->queue_status_locking() != 1)
            || (qAudioPacket && qAudioPacket->queue_status_locking() != 1);
        if (!wanted) {
            _signal.waitFor(ticket, 0.1);
            continue;
        }
        const int result = av_read_frame(ic, packet);
        std::unique_lock<std::mutex> gate(_packetGate);
        if (_seek.pending()) {
            // Read from where the demuxer was before the seek asked meanwhile: dropped.
            av_packet_unref(packet);
            continue;
        }
        if (result >= 0) {
            errorsInRow = 0;
            if (packet->stream_index == st_index[AVMEDIA_TYPE_VIDEO]) {
                if (waitingForKey && !(packet->flags & AV_PKT_FLAG_KEY)) {
                    av_packet_unref(packet);
                    continue;
                }
                waitingForKey = false;
                // A container without a duration sets no limit.
                if (video_st->duration == AV_NOPTS_VALUE || packet->dts < video_st->duration) {
                    qVideoPacket->push(packet);
                } else {
                    _videoInputEnded = true;
                    av_packet_unref(packet);
                    wake();
                }
            } else if (packet->stream_index == st_index[AVMEDIA_TYPE_AUDIO]) {
                qAudioPacket->push(packet);
            } else {
                av_packet_unref(packet);
            }
            continue;
        }
        gate.unlock();
        if (result != AVERROR_EOF) {
            if (errorsInRow++ == 0)
                qCWarning(lcDecoder).noquote() << "error in reading a packet - unknown error code " << result;
            if (errorsInRow < kReadErrorsEndingFile) {
                _signal.waitFor(ticket, 0.01);
                continue;
            }
        }
        endOfInput();
        _signal.waitFor(ticket, 0.1);
    }
    av_packet_free(&packet);
}

void FFMpegDecoder::endOfInput()
{
    if (!_videoInputEnded) {
        _videoInputEnded = true;
        wake();
    }
    if (audio_st && audio_fs != 1 && qAudioPacket->size() == 0) {
        audio_fs = 1;
        if (_owner)
            _owner->notify();
    }
}

void FFMpegDecoder::thread_decode()
{
    AVFrame *frame = av_frame_alloc();
    AVFrame *filtered = av_frame_alloc();
    AVPacket *videoPacket = av_packet_alloc();
    AVPacket *audioPacket = av_packet_alloc();
    _videoFrame = av_frame_alloc();
    _pictureWaiting = false;
    _drainSent = false;
    const bool ready = frame && filtered && videoPacket && audioPacket && _videoFrame;
    while (ready && !_cancelDecode) {
        const uint64_t ticket = _signal.ticket();
        SeekRequest::Token seek;
        if (_seek.flushDue(seek)) {
            flushForSeek();
            _seek.flushDone(seek);
            wake();
            continue;
        }
        if (_pictureWaiting) {
            const bool placed = queuePendingPicture();
            if (placed) {
                receiveVideoFrame();
                continue;
            }
        }

        const bool hasVideo = !_pictureWaiting && qVideoPacket && decQVideo->get_last()
            && qVideoPacket->get_ref(videoPacket);
        const bool hasAudio = qAudioPacket && decQAudio->get_last() && qAudioPacket->get_ref(audioPacket);
        if (!hasVideo && !hasAudio) {
            if (video_st && _videoInputEnded && !_pictureWaiting && video_fs != 1
                && qVideoPacket->size() == 0 && decQVideo->get_last()) {
                // The demuxer is done: take the pictures the codec still holds, then end.
                if (!_drainSent) {
                    avcodec_send_packet(_videoCodec, nullptr);
                    _drainSent = true;
                }
                if (receiveVideoFrame() < 0) {
                    video_fs = 1;
                    if (_owner)
                        _owner->notify();
                }
                continue;
            }
            // Records lent to a view come back without a signal, hence the short time-out.
            _signal.waitFor(ticket, 0.005);
            continue;
        }

        bool takeAudio = hasAudio;
        if (hasAudio && hasVideo) {
            takeAudio = seconds(audioPacket->dts, audio_st->time_base)
                <= seconds(videoPacket->dts, video_st->time_base);
        }
        if (takeAudio) {
            decodeAudioPacket(audioPacket, frame, filtered);
            qAudioPacket->remove();
        } else {
            sendVideoPacket(videoPacket);
            qVideoPacket->remove();
            receiveVideoFrame();
        }
        av_packet_unref(videoPacket);
        av_packet_unref(audioPacket);
    }
    av_frame_free(&frame);
    av_frame_free(&filtered);
    av_frame_free(&_videoFrame);
    av_packet_free(&videoPacket);
    av_packet_free(&audioPacket);
}

void FFMpegDecoder::flushForSeek()
{
    {
        std::lock_guard<std::mutex> gate(_packetGate);
        if (qVideoPacket)
            qVideoPacket->remove_all();
        if (qAudioPacket)
            qAudioPacket->remove_all();
    }
    if (decQVideo)
        decQVideo->clear();
    if (decQAudio)
        decQAudio->clear();
    if (_videoCodec)
        avcodec_flush_buffers(_videoCodec);
    if (_audioCodec)
        avcodec_flush_buffers(_audioCodec);
    av_frame_unref(_videoFrame);
    _pictureWaiting = false;
    _drainSent = false;
}

bool FFMpegDecoder::decodeAudioPacket(AVPacket *packet, AVFrame *frame, AVFrame *filtered)
{
    _DEC_INFO *record = decQAudio->get_last();
    if (!record || avcodec_send_packet(_audioCodec, packet) < 0)
        return false;
    _samples.clear();
    bool decoded = false;
    while (avcodec_receive_frame(_audioCodec, frame) >= 0) {
        decoded = true;
        if (useFilterAudio && av_buffersrc_add_frame(src_ctx, frame) >= 0) {
            while (av_buffersink_get_frame(sink_ctx, filtered) >= 0) {
                const uint8_t *samples = filtered->data[0];
                _samples.insert(_samples.end(), samples, samples + size_t(filtered->nb_samples) * 2);
                av_frame_unref(filtered);
            }
        }
        av_frame_unref(frame);
    }
    if (!decoded)
        return false;

    record->nStreamType = 1;
    const int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    record->dpts = seconds(stamp, audio_st->time_base) + _timeOffset;
    const int32_t bytes = int32_t(_samples.size());
    DecoderQueue::reserve(record, bytes);
    if (bytes > 0 && record->pBuf)
        std::memcpy(record->pBuf, _samples.data(), size_t(bytes));
    record->data[0] = record->pBuf;
    record->linesize[0] = record->pBuf ? bytes : 0;
    record->aud_channels = _audioCodec->ch_layout.nb_channels;
    record->aud_sample_fmt = _audioCodec->sample_fmt;
    record->aud_sample_rate = _audioCodec->sample_rate;
    // The queue's claim, as for a picture: the slot is not refilled until the play thread has
    // handed the samples over (or dropped them) and given it back.
    record->bSet = 1;
    decQAudio->push_last(record);
    return true;
}

void FFMpegDecoder::sendVideoPacket(AVPacket *packet)
{
    if (_drainSent) {
        // A packet after the codec was drained comes from a seek: start the codec afresh.
        avcodec_flush_buffers(_videoCodec);
        _drainSent = false;
        video_fs = 0;
    }
    const int sent = avcodec_send_packet(_videoCodec, packet);
    if (_hwActive && sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
        fallBackToSoftware("the device refused a packet");
}

// Takes the next picture out of the codec and queues it; returns 1 while a picture waits for a
// free record, 0 when the codec wants more input, -1 when it is drained.
int FFMpegDecoder::receiveVideoFrame()
{
    while (true) {
        if (!_pictureWaiting) {
            const int result = avcodec_receive_frame(_videoCodec, _videoFrame);
            if (result == AVERROR(EAGAIN))
                return 0;
            if (result < 0) {
                if (_hwActive && result != AVERROR_EOF) {
                    fallBackToSoftware("the device failed to decode");
                    return 0;
                }
                return -1;
            }
            if (_hwActive && _videoFrame->format == _hwPixelFormat && !transferHardwarePicture()) {
                av_frame_unref(_videoFrame);
                fallBackToSoftware("a picture could not be read back from the device");
                return 0;
            }
            _pictureWaiting = true;
        }
        if (!queuePendingPicture())
            return 1;
    }
}

bool FFMpegDecoder::queuePendingPicture()
{
    int64_t stamp = _videoFrame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        stamp = _videoFrame->pts != AV_NOPTS_VALUE ? _videoFrame->pts : _videoFrame->pkt_dts;
    // Pictures between the key frame and the seek target are needed to decode the next ones
    // but would only be thrown away by the play thread: they are not converted or queued.
    if (seconds(stamp, video_st->time_base) < _seek.target()) {
        av_frame_unref(_videoFrame);
        _pictureWaiting = false;
        return true;
    }
    _DEC_INFO *record = decQVideo->get_last();
    if (!record)
        return false;
    record->nStreamType = 0;
    record->dpts = seconds(stamp, video_st->time_base) + _timeOffset;
    record->nChannel = int32_t(myID);
    if (fillPicture(record)) {
        _lastPictureTime = record->dpts - _timeOffset;
        record->bSet = 1;
        decQVideo->push_last(record);
    }
    av_frame_unref(_videoFrame);
    _pictureWaiting = false;
    return true;
}

bool FFMpegDecoder::fillPicture(_DEC_INFO *record)
{
    AVFrame *picture = DecoderQueue::pictureFrame(record);
    if (!picture)
        return false;
    const int width = _videoFrame->width;
    const int height = _videoFrame->height;
    int format = _videoFrame->format;
    const int colorSpace = _videoFrame->colorspace;
    // A full-range yuv420p of old (yuvj420p) has the same planes; its range is said apart.
    int range = _videoFrame->color_range;
    if (format == AV_PIX_FMT_YUVJ420P) {
        format = AV_PIX_FMT_YUV420P;
        range = AVCOL_RANGE_JPEG;
    }
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_NV12) {
        // The codec's own buffers, referenced: nothing is copied.
        av_frame_move_ref(picture, _videoFrame);
    } else {
        // Any other format is converted once, here, to yuv420p.
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        if (av_frame_get_buffer(picture, 0) < 0)
            return false;
        const bool sameShape = _scaler && width == _scalerWidth && height == _scalerHeight && format == _scalerFormat;
        if (!sameShape) {
            sws_freeContext(_scaler);
            _scaler = sws_getContext(width, height, AVPixelFormat(format), width, height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
            _scalerWidth = width;
            _scalerHeight = height;
            _scalerFormat = format;
            if (!_scaler)
                return false;
        }
        sws_scale(_scaler, _videoFrame->data, _videoFrame->linesize, 0, height, picture->data, picture->linesize);
        if (range == AVCOL_RANGE_JPEG)
            range = AVCOL_RANGE_MPEG;  // the scaler writes limited range
        format = AV_PIX_FMT_YUV420P;
    }
    record->nWidth = width;
    record->nHeight = height;
    record->nFormat = format;
    record->nColorSpace = colorSpace;
    record->nColorRange = range;
    for (int i = 0; i < 8; ++i) {
        record->data[i] = i < AV_NUM_DATA_POINTERS ? picture->data[i] : nullptr;
        record->linesize[i] = i < AV_NUM_DATA_POINTERS ? picture->linesize[i] : 0;
    }
    record->nSerial = ++pictureSerial;
    return record->data[0] != nullptr;
}
