/*
 * Encodes pictures as H.264 and sound as AAC and interleaves both into one MP4. open sets up
 * encoders, streams, sound queue and file header, in that order; pictures and sound may then be
 * written in turn, and finish must come last to flush everything and write the trailer. Pictures
 * go straight to their encoder, while sound passes through a FIFO that cuts it into the frame size
 * AAC wants. Both paths end in drain, which shares one packet between them.
 */
#include "CompositeWriter.h"

#include "ExportLog.h"

#include <QFile>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int64_t kSoundBitRate = 128000;

}  // namespace

CompositeWriter::~CompositeWriter()
{
    if (_format) {
        // Freeing the context does not close the file behind pb, so that comes first. After a
        // successful finish pb is already null.
        if (_format->pb)
            avio_closep(&_format->pb);
        avformat_free_context(_format);
    }
    avcodec_free_context(&_video);
    avcodec_free_context(&_audio);
    if (_fifo)
        av_audio_fifo_free(_fifo);
    av_frame_free(&_soundFrame);
    av_packet_free(&_packet);
}

QString CompositeWriter::fail(const QString &what, int code)
{
    return QStringLiteral("%1: %2").arg(what, ffmpegErrorText(code));
}

QString CompositeWriter::open(const QString &path, QSize size, AVRational frameRate, int sampleRate,
                              const AVChannelLayout &layout)
{
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_alloc_output_context2(&_format, nullptr, "mp4", name.constData());
    if (result < 0)
        return fail(QStringLiteral("cannot make the MP4 writer"), result);

    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac)
        return QStringLiteral("this FFmpeg has no libx264 or AAC encoder");

    _video = avcodec_alloc_context3(h264);
    _audio = avcodec_alloc_context3(aac);
    _packet = av_packet_alloc();
    _soundFrame = av_frame_alloc();
    if (!_video || !_audio || !_packet || !_soundFrame)
        return fail(QStringLiteral("cannot make the encoders"), AVERROR(ENOMEM));

    _video->width = size.width();
    _video->height = size.height();
    _video->pix_fmt = AV_PIX_FMT_YUV420P;
    _video->framerate = frameRate;
    // One tick lasts one picture, so at 30 pictures a second timestamps simply count up by one.
    _video->time_base = av_inv_q(frameRate);
    _video->sample_aspect_ratio = {1, 1};
    _video->thread_count = 0;
    // Preset and quality are private options of the encoder and take effect only if set before
    // avcodec_open2.
    av_opt_set(_video->priv_data, "preset", "veryfast", 0);
    av_opt_set(_video->priv_data, "crf", "20", 0);
    _audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    _audio->sample_rate = sampleRate;
    // One tick per sample, which lets the running sample count serve directly as the timestamp.
    _audio->time_base = {1, sampleRate};
    _audio->bit_rate = kSoundBitRate;
    if ((result = av_channel_layout_copy(&_audio->ch_layout, &layout)) < 0)
        return fail(QStringLiteral("cannot set up the sound encoder"), result);
    // MP4 keeps the codec setup in its header instead of in the packets. The encoders have to know
    // this before they are opened.
    if (_format->oformat->flags & AVFMT_GLOBALHEADER) {
        _video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        _audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if ((result = avcodec_open2(_video, h264, nullptr)) < 0)
        return fail(QStringLiteral("cannot start the H.264 encoder"), result);
    if ((result = avcodec_open2(_audio, aac, nullptr)) < 0)
        return fail(QStringLiteral("cannot start the AAC encoder"), result);

    _videoStream = avformat_new_stream(_format, nullptr);
    _audioStream = avformat_new_stream(_format, nullptr);
    if (!_videoStream || !_audioStream)
        return fail(QStringLiteral("cannot make the MP4 writer"), AVERROR(ENOMEM));
    // Copied after the encoders are open, because the global headers they produce exist only from
    // then on.
    avcodec_parameters_from_context(_videoStream->codecpar, _video);
    avcodec_parameters_from_context(_audioStream->codecpar, _audio);
    _videoStream->time_base = _video->time_base;
    _audioStream->time_base = _audio->time_base;

    // The encoder's frame size is also known only after opening. Four frames is just the starting
    // capacity; the FIFO grows when more is written.
    _fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, layout.nb_channels, _audio->frame_size * 4);
    if (!_fifo)
        return fail(QStringLiteral("cannot set up the sound encoder"), AVERROR(ENOMEM));

    if ((result = avio_open(&_format->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(QStringLiteral("cannot write"), result);
    AVDictionary *options = nullptr;
    // The index moved to the front, so the file plays while it is still being downloaded.
    av_dict_set(&options, "movflags", "+faststart", 0);
    // The muxer may replace the streams' time bases here, which is why drain converts each packet
    // from the encoder's time base to the stream's.
    result = avformat_write_header(_format, &options);
    av_dict_free(&options);
    if (result < 0)
        return fail(QStringLiteral("cannot write"), result);
    return {};
}

int CompositeWriter::sampleRate() const
{
    return _audio->sample_rate;
}

const AVChannelLayout &CompositeWriter::channelLayout() const
{
    return _audio->ch_layout;
}

QString CompositeWriter::drain(AVCodecContext *codec, AVStream *stream)
{
    for (;;) {
        int result = avcodec_receive_packet(codec, _packet);
        // EAGAIN means the encoder wants more input, EOF that it has been flushed completely. Both
        // are a normal end of draining.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return {};
        if (result < 0)
            return fail(QStringLiteral("cannot encode"), result);
        av_packet_rescale_ts(_packet, codec->time_base, stream->time_base);
        _packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round. It also holds packets back as needed to order the two streams by time.
        result = av_interleaved_write_frame(_format, _packet);
        if (result < 0)
            return fail(QStringLiteral("cannot write"), result);
    }
}

QString CompositeWriter::writePicture(AVFrame *picture, double seconds)
{
    int64_t pts = std::llround(seconds / av_q2d(_video->time_base));
    // Rounding never puts two pictures on one tick.
    pts = std::max(pts, _lastPts + 1);
    _lastPts = pts;
    picture->pts = pts;
    // A decoded picture still carries the type it had in its source file, and libx264 would take
    // that as a demand for the same type here.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    const int result = avcodec_send_frame(_video, picture);
    if (result < 0)
        return fail(QStringLiteral("cannot encode"), result);
    return drain(_video, _videoStream);
}

QString CompositeWriter::writeSound(const AVFrame *sound, int skip, int count)
{
    // skip and count are samples per channel, and skip plus count must stay within the frame. A
    // null frame stands for count samples of silence.
    if (count <= 0)
        return {};
    int result = 0;
    if (sound) {
        void *planes[AV_NUM_DATA_POINTERS] = {};
        // Planar sound has one plane per channel, so each pointer moves by the same amount:
        // skipping 256 samples is 1024 bytes of float.
        for (int c = 0; c < _audio->ch_layout.nb_channels && c < AV_NUM_DATA_POINTERS; ++c)
            planes[c] = sound->extended_data[c] + size_t(skip) * sizeof(float);
        result = av_audio_fifo_write(_fifo, planes, count);
    } else {
        std::vector<float> zeros(size_t(count), 0.0f);
        // Each channel points at the same block of zeros, which works because the FIFO only reads
        // from it.
        std::vector<void *> planes(size_t(_audio->ch_layout.nb_channels), zeros.data());
        result = av_audio_fifo_write(_fifo, planes.data(), count);
    }
    if (result < 0)
        return fail(QStringLiteral("cannot encode the sound"), result);
    // Counts what was queued, silence included, whereas _soundEncoded counts what has gone on to
    // the encoder.
    _soundSamples += count;
    return encodeSound(false);
}

QString CompositeWriter::encodeSound(bool flush)
{
    const int frameSize = _audio->frame_size;
    // With 2500 samples queued and a frame size of 1024, two frames are sent and 452 samples wait.
    // Only flush sends such a short frame, since AAC accepts one just at the very end.
    while (av_audio_fifo_size(_fifo) >= frameSize || (flush && av_audio_fifo_size(_fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(_fifo));
        // The encoder may still hold a reference to the previous buffer, so each frame gets a new
        // one instead of overwriting the old.
        av_frame_unref(_soundFrame);
        _soundFrame->nb_samples = count;
        _soundFrame->format = AV_SAMPLE_FMT_FLTP;
        _soundFrame->sample_rate = _audio->sample_rate;
        av_channel_layout_copy(&_soundFrame->ch_layout, &_audio->ch_layout);
        int result = av_frame_get_buffer(_soundFrame, 0);
        if (result < 0)
            return fail(QStringLiteral("cannot encode the sound"), result);
        av_audio_fifo_read(_fifo, reinterpret_cast<void **>(_soundFrame->extended_data), count);
        _soundFrame->pts = _soundEncoded;
        _soundEncoded += count;
        if ((result = avcodec_send_frame(_audio, _soundFrame)) < 0)
            return fail(QStringLiteral("cannot encode the sound"), result);
        const QString error = drain(_audio, _audioStream);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QString CompositeWriter::finish()
{
    // The FIFO's rest must reach the encoder before the null frame, after which the encoder takes
    // no more input.
    QString error = encodeSound(true);
    if (error.isEmpty()) {
        avcodec_send_frame(_audio, nullptr);
        error = drain(_audio, _audioStream);
    }
    if (error.isEmpty()) {
        avcodec_send_frame(_video, nullptr);
        error = drain(_video, _videoStream);
    }
    if (!error.isEmpty())
        return error;
    // Both encoders are empty by now, as no packet can follow the trailer. With faststart this
    // step also rewrites the file to move the index.
    int result = av_write_trailer(_format);
    if (result < 0)
        return fail(QStringLiteral("cannot finish the MP4"), result);
    // Closing writes out what is still buffered, so a full disk may show up only here and the
    // result has to be checked.
    if ((result = avio_closep(&_format->pb)) < 0)
        return fail(QStringLiteral("cannot write"), result);
    return {};
}
