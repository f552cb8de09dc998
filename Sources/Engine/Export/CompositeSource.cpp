/*
 * Demuxes and decodes one recording, handing out pictures one at a time and passing sound to a
 * callback as it turns up between them. open must succeed before anything else is used; seek may
 * follow, and nextPicture is then called until it returns 0 or -1. Picture and sound times are
 * both measured from the container's start time, so they share one zero. Failures leave their text
 * in _error for callers that only get a number back.
 */
#include "CompositeSource.h"

#include "ExportLog.h"
#include "LocalMediaInput.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

AVCodecContext *openDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    // Threads chosen by the codec, as the ffmpeg command line does.
    context->thread_count = 0;
    context->pkt_timebase = stream->time_base;
    // avcodec_free_context also sets the pointer to null, so a decoder that fails to open is
    // returned as null, like one that was not found.
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

}  // namespace

CompositeSource::~CompositeSource()
{
    // These calls accept null pointers, so a source whose open stopped halfway is released the
    // same way.
    avcodec_free_context(&_video);
    avcodec_free_context(&_audio);
    avformat_close_input(&_format);
    av_packet_free(&_packet);
    av_frame_free(&_soundFrame);
}

QString CompositeSource::fail(const QString &what, int code)
{
    _error = QStringLiteral("%1 %2: %3").arg(what, QFileInfo(_path).fileName(), ffmpegErrorText(code));
    return _error;
}

QString CompositeSource::open(const QString &path, bool withSound)
{
    _path = path;
    if (!QFileInfo::exists(path))
        return _error = QStringLiteral("%1 is not there any more").arg(QFileInfo(path).fileName());
    int result = openLocalMedia(&_format, path);
    if (result < 0)
        return fail(QStringLiteral("cannot open"), result);
    if ((result = avformat_find_stream_info(_format, nullptr)) < 0)
        return fail(QStringLiteral("cannot read"), result);
    _videoIndex = av_find_best_stream(_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (_videoIndex < 0 || !(_video = openDecoder(_format->streams[_videoIndex])))
        return fail(QStringLiteral("no picture to decode in"), AVERROR_DECODER_NOT_FOUND);
    if (withSound) {
        // Passing the video index makes FFmpeg prefer sound that belongs with the chosen picture
        // stream.
        _audioIndex = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, _videoIndex, nullptr, 0);
        if (_audioIndex >= 0)
            _audio = openDecoder(_format->streams[_audioIndex]);
        // Sound that is absent or cannot be decoded is no error: the source carries on with
        // pictures alone. Resetting the index keeps nextPicture from sending packets to a null
        // decoder.
        if (!_audio)
            _audioIndex = -1;
    }
    _packet = av_packet_alloc();
    _soundFrame = av_frame_alloc();
    if (!_packet || !_soundFrame)
        return fail(QStringLiteral("cannot read"), AVERROR(ENOMEM));
    return {};
}

QString CompositeSource::seek(double seconds)
{
    if (seconds <= 0)
        return {};
    const int64_t start = _format->start_time == AV_NOPTS_VALUE ? 0 : _format->start_time;
    const int64_t target = start + int64_t(seconds * AV_TIME_BASE);
    // The target is also the upper limit, so reading resumes at or before it, typically on a key
    // frame. The first pictures can therefore be earlier than asked for; pictureSeconds tells
    // which. Stream -1 means the target is in AV_TIME_BASE units.
    const int result = avformat_seek_file(_format, -1, INT64_MIN, target, target, 0);
    if (result < 0)
        return fail(QStringLiteral("cannot seek in"), result);
    // The decoders may still hold frames and references from the old position, which would
    // otherwise mix with what follows the seek.
    avcodec_flush_buffers(_video);
    if (_audio)
        avcodec_flush_buffers(_audio);
    return {};
}

void CompositeSource::drainSound(const std::function<void(AVFrame *)> &onSound)
{
    while (avcodec_receive_frame(_audio, _soundFrame) == 0) {
        // The frame is only lent to the callback: its data is released right after, so a callback
        // that wants to keep it must take its own reference or move it out.
        onSound(_soundFrame);
        av_frame_unref(_soundFrame);
    }
}

int CompositeSource::nextPicture(AVFrame *frame, const std::function<void(AVFrame *)> &onSound)
{
    // The decoder is asked for a picture before more of the file is read, since one packet may
    // yield none or several. Reading only on EAGAIN also means the video decoder has room for the
    // next packet.
    for (;;) {
        int result = avcodec_receive_frame(_video, frame);
        if (result == 0)
            return 1;
        if (result == AVERROR_EOF)
            return 0;
        if (result != AVERROR(EAGAIN)) {
            fail(QStringLiteral("cannot decode"), result);
            return -1;
        }
        result = av_read_frame(_format, _packet);
        if (result == AVERROR_EOF) {
            // A null packet starts draining. The next rounds return the pictures the decoder held
            // back, and then AVERROR_EOF ends the loop with 0. Sound is drained at once, as no
            // later packet would trigger it.
            avcodec_send_packet(_video, nullptr);
            if (_audio) {
                avcodec_send_packet(_audio, nullptr);
                drainSound(onSound);
            }
            continue;
        }
        if (result < 0) {
            // A card pulled out while it is read ends here, not in a shorter file.
            fail(QStringLiteral("cannot read"), result);
            return -1;
        }
        // A damaged packet is passed over: the pictures after the next key frame still count.
        if (_packet->stream_index == _videoIndex) {
            avcodec_send_packet(_video, _packet);
        } else if (_packet->stream_index == _audioIndex) {
            if (avcodec_send_packet(_audio, _packet) == 0)
                drainSound(onSound);
        }
        av_packet_unref(_packet);
    }
}

double CompositeSource::pictureSeconds(const AVFrame *frame) const
{
    const AVStream *stream = _format->streams[_videoIndex];
    const int64_t ticks = frame->best_effort_timestamp == AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    // With a time base of 1/90000 and a file start of 0.5 s, tick 135000 gives (135000 - 45000) /
    // 90000 = 1 s.
    return double(ticks - pictureStartTicks()) * av_q2d(stream->time_base);
}

double CompositeSource::soundSeconds(const AVFrame *frame) const
{
    const AVStream *stream = _format->streams[_audioIndex];
    const int64_t start = _format->start_time == AV_NOPTS_VALUE ? 0 : _format->start_time;
    const int64_t ticks = frame->best_effort_timestamp == AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    // The file's start is in AV_TIME_BASE units and the ticks in the sound stream's own, so both
    // become seconds before the subtraction.
    return double(ticks) * av_q2d(stream->time_base) - double(start) / AV_TIME_BASE;
}

QSize CompositeSource::pictureSize() const
{
    return {_video->width, _video->height};
}

AVRational CompositeSource::pictureTimeBase() const
{
    return _format->streams[_videoIndex]->time_base;
}

AVRational CompositeSource::frameRate() const
{
    const AVRational rate = av_guess_frame_rate(_format, _format->streams[_videoIndex], nullptr);
    // A rate with a zero part cannot be inverted into a time base, so 30 pictures a second stands
    // in when FFmpeg has no guess.
    return rate.num > 0 && rate.den > 0 ? rate : AVRational{30, 1};
}

int64_t CompositeSource::pictureStartTicks() const
{
    if (_format->start_time == AV_NOPTS_VALUE)
        return 0;
    return av_rescale_q(_format->start_time, AV_TIME_BASE_Q, pictureTimeBase());
}
