/*
 * Opens a media file, sets up decoding for its streams, and starts and stops the two threads that
 * do the work. openFile gives each chosen stream a codec context, a packet queue and a queue of
 * decoded frames; playFile then starts the reader and the decode thread on them. stopFile has to
 * come before closeFile, which frees those queues and contexts without stopping the threads
 * itself. A stop or a seek is first recorded in a flag or in _seek, and then wake rouses the
 * threads sleeping on _signal.
 */
#include "FFMpegDecoder.h"

#include "DecoderLog.h"
#include "FFmpegLog.h"
#include "LocalMediaInput.h"

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

Q_LOGGING_CATEGORY(lcDecoder, "tandem.decoder")

namespace {

constexpr int kPictureRing = 8;

}  // namespace

FFMpegDecoder::FFMpegDecoder()
{
    routeFFmpegLog();
    video_fs = -1;
    audio_fs = -1;
}

FFMpegDecoder::~FFMpegDecoder()
{
    // The threads use the queues and codecs that closeFile frees, so they are joined first.
    stopFile();
    closeFile();
}

QByteArray FFMpegDecoder::localUrl(const QString &path)
{
    return localMediaUrl(path);
}

int32_t FFMpegDecoder::openFile(const QString &path)
{
    video_st = nullptr;
    audio_st = nullptr;
    for (int &index : st_index)
        index = -1;

    if (localUrl(path).isEmpty())
        return -1;
    ic = avformat_alloc_context();
    if (!ic)
        return -1;
    if (openLocalMedia(&ic, path) < 0) {
        ic = nullptr;  // avformat_open_input frees the context on failure
        closeFile();
        return -1;
    }
    ic->probesize = 1024;
    ic->max_analyze_duration = 1000000;
    av_format_inject_global_side_data(ic);

    // myID counts video streams only. If streams 0, 1 and 3 are video, myID 2 gives wanted = 3.
    // With too few video streams wanted stays -1, which leaves the choice to av_find_best_stream.
    int wanted = -1;
    uint64_t videoCount = 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (ic->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (videoCount++ == myID) {
            wanted = int(i);
            break;
        }
    }
    const int videoIndex = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, wanted, -1, nullptr, 0);
    int audioIndex = videoIndex >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0) : -1;
    if (videoIndex < 0) {
        closeFile();
        return -1;
    }

    // Sound is opened for channel 0 only, and it is optional: if it fails, soundStatus stays -1
    // and opening goes on, whereas a failure of the video stream ends it.
    int soundStatus = -1;
    if (audioIndex >= 0 && myID == 0 && stream_component_open(audioIndex) == 0) {
        useFilterAudio = initAudioFilter();
        soundStatus = 0;
    }
    if (stream_component_open(videoIndex) != 0) {
        closeFile();
        return -1;
    }
    video_fs = 0;
    audio_fs = soundStatus;
    return 0;
}

void FFMpegDecoder::closeFile()
{
    if (ic) {
        // The streams are closed while ic is still open, because stream_component_close looks up
        // the stream's type in it. index is a copy, so the entry can be reset to -1 during the
        // loop.
        for (int index : st_index) {
            if (index != -1)
                stream_component_close(index);
        }
        if (useFilterAudio) {
            exitAudioFilter();
            useFilterAudio = false;
        }
        avformat_close_input(&ic);
    }
    // From here on the steps also run when no file is open, so closeFile may be called twice or
    // after an open that failed early.
    ic = nullptr;
    video_st = nullptr;
    audio_st = nullptr;
    sws_freeContext(_scaler);
    _scaler = nullptr;
    _scalerFormat = -1;
    releaseHardware();
    video_fs = -1;
    audio_fs = -1;
}

// Returns 0 on success and -1 otherwise. The stream, codec and queue members are assigned at the
// very end, after the last step that can return -1.
int32_t FFMpegDecoder::stream_component_open(int streamIndex)
{
    if (!ic || streamIndex < 0 || unsigned(streamIndex) >= ic->nb_streams)
        return -1;
    AVStream *stream = ic->streams[streamIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return -1;
    stream->discard = AVDISCARD_DEFAULT;

    const AVMediaType type = stream->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
        return -1;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return -1;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        return -1;
    }
    context->pkt_timebase = stream->time_base;
    if (type == AVMEDIA_TYPE_VIDEO) {
        // openVideoCodec allocates its own context, as it must also be able to start over in
        // software, so this one is freed first.
        avcodec_free_context(&context);
        if (!openVideoCodec(context, stream, true))
            return -1;
    } else if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return -1;
    }

    // Seconds per tick of the stream's clock: with a time base of 1/90000, 180000 ticks are 2
    // seconds.
    const double timeBase = av_q2d(stream->time_base);
    auto packets = std::make_unique<PacketQueue>();
    packets->initWithQueueLength(1.0, timeBase);
    packets->setWatcher(&_signal);
    auto frames = std::make_unique<DecoderQueue>();
    // Sound: up to a second ahead of the clock. Pictures: what the clock needs, the pre-roll's
    // 5 with a few to spare for a busy moment; each holds a reference to one of the codec's
    // pictures, which stays in memory while held.
    frames->initWithQueueLength(type == AVMEDIA_TYPE_AUDIO ? 20 : kPictureRing);
    // A push wakes _owner; a removal wakes this decoder's own threads, since decoding may be
    // waiting for a free slot.
    frames->setWatchers(_owner, &_signal);
    if (type == AVMEDIA_TYPE_AUDIO) {
        audio_st = stream;
        _audioCodec = context;
        qAudioPacket = std::move(packets);
        decQAudio = std::move(frames);
        // The media type is the index into st_index: video is 0 and sound 1, which
        // audioStreamIndex and videoStreamIndex rely on.
        st_index[AVMEDIA_TYPE_AUDIO] = streamIndex;
    } else {
        video_st = stream;
        _videoCodec = context;
        qVideoPacket = std::move(packets);
        decQVideo = std::move(frames);
        st_index[AVMEDIA_TYPE_VIDEO] = streamIndex;
    }
    return 0;
}

void FFMpegDecoder::stream_component_close(int streamIndex)
{
    if (!ic || streamIndex < 0 || unsigned(streamIndex) >= ic->nb_streams)
        return;
    AVStream *stream = ic->streams[streamIndex];
    stream->discard = AVDISCARD_DEFAULT;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        qAudioPacket.reset();
        decQAudio.reset();
        audio_st = nullptr;
        avcodec_free_context(&_audioCodec);
        st_index[AVMEDIA_TYPE_AUDIO] = -1;
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        qVideoPacket.reset();
        // This frees the ring and its picture references, so no view may still hold a claim on one
        // of its records.
        decQVideo.reset();
        video_st = nullptr;
        avcodec_free_context(&_videoCodec);
        st_index[AVMEDIA_TYPE_VIDEO] = -1;
    }
}

// On success the caller owns the opened context; on failure context is null. A failed opening with
// the device is tried once more in software. That second call cannot recurse again, because
// releaseHardware has cleared _hwActive.
bool FFMpegDecoder::openVideoCodec(AVCodecContext *&context, const AVStream *stream, bool hardware)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return false;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        return false;
    }
    context->pkt_timebase = stream->time_base;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    // This has to come before avcodec_open2, which needs the device and the format callback in
    // place. Releasing the device is possible while an older codec context still uses it, as that
    // context holds its own reference.
    if (hardware)
        setUpHardware(context, codec);
    else
        releaseHardware();
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        if (!_hwActive)
            return false;
        qCInfo(lcDecoder).noquote() << "channel" << myID
                                    << "decodes in software: the codec does not open with the device";
        return openVideoCodec(context, stream, false);
    }
    return true;
}

// Builds the chain abuffer, volume, aformat, abuffersink, which turns the codec's sound into mono
// 16-bit samples. The codec must be open already, since its format, rate and layout describe the
// input. Each step runs only if the one before it worked, and a failure frees the whole graph.
bool FFMpegDecoder::initAudioFilter()
{
    if (!_audioCodec)
        return false;
    graphFilter = avfilter_graph_alloc();
    if (!graphFilter)
        return false;

    AVChannelLayout layout;
    if (_audioCodec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, _audioCodec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &_audioCodec->ch_layout);
    char layoutText[64] = {};
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    av_channel_layout_uninit(&layout);

    bool ok = false;
    AVFilterContext *volume = nullptr;
    AVFilterContext *format = nullptr;
    src_ctx = avfilter_graph_alloc_filter(graphFilter, avfilter_get_by_name("abuffer"), "src");
    if (src_ctx) {
        const char *sampleFormat = av_get_sample_fmt_name(_audioCodec->sample_fmt);
        // The options belong to the filter's private data, hence AV_OPT_SEARCH_CHILDREN. The time
        // base makes one tick one sample: at 48000 Hz, a timestamp of 96000 means 2 seconds, so
        // frames sent in must be stamped in that unit.
        ok = av_opt_set(src_ctx, "channel_layout", layoutText, AV_OPT_SEARCH_CHILDREN) >= 0
            && sampleFormat
            && av_opt_set(src_ctx, "sample_fmt", sampleFormat, AV_OPT_SEARCH_CHILDREN) >= 0
            && av_opt_set_q(src_ctx, "time_base", AVRational{1, _audioCodec->sample_rate},
                            AV_OPT_SEARCH_CHILDREN) >= 0
            && av_opt_set_int(src_ctx, "sample_rate", _audioCodec->sample_rate,
                              AV_OPT_SEARCH_CHILDREN) >= 0
            && avfilter_init_str(src_ctx, nullptr) >= 0;
    }
    if (ok) {
        volume = avfilter_graph_alloc_filter(graphFilter, avfilter_get_by_name("volume"), "volume");
        AVDictionary *options = nullptr;
        // A volumeLevel of 4.0 becomes the text 4.000, which the filter takes as a factor on the
        // samples, not as decibels.
        av_dict_set(&options, "volume", QByteArray::number(volumeLevel, 'f', 3).constData(), 0);
        ok = volume && avfilter_init_dict(volume, &options) >= 0;
        av_dict_free(&options);
    }
    if (ok) {
        format = avfilter_graph_alloc_filter(graphFilter, avfilter_get_by_name("aformat"), "aformat");
        // The rate is the codec's own, so only the sample format and the channels are converted.
        // For 48000 Hz the text is sample_fmts=s16:sample_rates=48000:channel_layouts=mono.
        const QByteArray args = QByteArray("sample_fmts=") + av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)
            + ":sample_rates=" + QByteArray::number(_audioCodec->sample_rate)
            + ":channel_layouts=mono";
        ok = format && avfilter_init_str(format, args.constData()) >= 0;
    }
    if (ok) {
        sink_ctx = avfilter_graph_alloc_filter(graphFilter, avfilter_get_by_name("abuffersink"), "sink");
        ok = sink_ctx && avfilter_init_str(sink_ctx, nullptr) >= 0;
    }
    ok = ok && avfilter_link(src_ctx, 0, volume, 0) >= 0 && avfilter_link(volume, 0, format, 0) >= 0
        && avfilter_link(format, 0, sink_ctx, 0) >= 0 && avfilter_graph_config(graphFilter, nullptr) >= 0;
    if (!ok)
        exitAudioFilter();
    return ok;
}

void FFMpegDecoder::exitAudioFilter()
{
    // Freeing the graph frees its filters too, so src_ctx and sink_ctx are only set to null.
    avfilter_graph_free(&graphFilter);
    src_ctx = nullptr;
    sink_ctx = nullptr;
}

// A thread that has finished but was not joined still counts as joinable, so stopFile is needed
// before playing again, even after the end of the file.
int32_t FFMpegDecoder::playFile()
{
    if (!ic || threadRead.joinable() || threadDecode.joinable())
        return -1;
    _cancelRead = false;
    _cancelDecode = false;
    // A seek asked for before playing is dropped here, not by the new thread once it runs, so
    // one asked for right after playFile can never be lost to the thread's start.
    _seek.cancel();
    try {
        threadRead = std::thread(&FFMpegDecoder::thread_read, this);
    } catch (...) {
        return -1;
    }
    try {
        threadDecode = std::thread(&FFMpegDecoder::thread_decode, this);
    } catch (...) {
        // The reader is already running when the second thread cannot be created. It is stopped
        // and joined here, so that a later playFile finds neither thread joinable.
        _cancelRead = true;
        wake();
        threadRead.join();
        return -1;
    }
    return 0;
}

// Each flag is set before wake: a thread woken earlier could find no reason to stop, go back to
// sleep and leave join waiting. A second call finds nothing joinable and does nothing.
void FFMpegDecoder::stopFile()
{
    if (threadDecode.joinable()) {
        _cancelDecode = true;
        wake();
        threadDecode.join();
    }
    if (threadRead.joinable()) {
        _cancelRead = true;
        wake();
        threadRead.join();
    }
}

int32_t FFMpegDecoder::seekStatus()
{
    return _seek.pending() ? 1 : 0;
}

double FFMpegDecoder::getPlayLength()
{
    if (!video_st)
        return 0;
    // The stream's duration is in its own ticks, so 900000 at 1/90000 gives 10 seconds; the file's
    // duration below is in microseconds.
    if (video_st->duration != AV_NOPTS_VALUE)
        return double(video_st->duration) * av_q2d(video_st->time_base);
    // Some containers give only the file's duration; it is the better answer than none.
    if (ic && ic->duration != AV_NOPTS_VALUE && ic->duration > 0)
        return double(ic->duration) / AV_TIME_BASE;
    return 0;
}

double FFMpegDecoder::frameDuration() const
{
    if (!ic || !video_st)
        return 0;
    // The frame rate is turned over to get seconds per frame: 25/1 gives 0.04. An unknown rate has
    // a zero in it and gives 0 instead of a division by zero.
    const AVRational rate = av_guess_frame_rate(ic, video_st, nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
}

// Only asks for the seek and returns; the threads carry it out. The offset is taken off to get the
// file's own time: with _timeOffset at 2.0, position 10.0 asks for 8.0.
void FFMpegDecoder::setPosition(double seconds)
{
    // The reader's and the decode thread's halves in one change: the reader drops what it read
    // before it and seeks only once the decode thread has flushed.
    _seek.ask(seconds - _timeOffset);
    wake();
}

void FFMpegDecoder::setBright(int32_t value)
{
    // The value is not a member of this decoder, so setting it through one channel is not limited
    // to that channel's pictures.
    pictureAdjust::brightness = value;
}

void FFMpegDecoder::setContrast(int32_t value)
{
    pictureAdjust::contrast = value;
}

void FFMpegDecoder::wake()
{
    _signal.notify();
}
