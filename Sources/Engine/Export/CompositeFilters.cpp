/*
 * Runs decoded pictures and sound through FFmpeg filter graphs. The picture filter parses a graph
 * given as text, with one or two inputs; the sound filter links a fixed chain that converts to one
 * format. Both are used alike: open once, push frames, pull after each push until nothing comes,
 * and push null to end an input. open and push return an error text, empty on success. Each object
 * keeps its graph until it is destroyed, and the filter pointers it holds belong to that graph.
 */
#include "CompositeFilters.h"

#include "ExportLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace {

// Describes the frames a source will receive. The time base has to be the one their pts are
// counted in, and size and pixel format must match the decoder's.
QString pictureSourceArgs(const AVCodecContext *codec, AVRational timeBase)
{
    // An unknown aspect has a numerator of 0; square pixels are assumed then.
    const AVRational aspect = codec->sample_aspect_ratio.num > 0 ? codec->sample_aspect_ratio : AVRational{1, 1};
    return QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
        .arg(codec->width)
        .arg(codec->height)
        .arg(int(codec->pix_fmt))
        .arg(timeBase.num)
        .arg(timeBase.den)
        .arg(aspect.num)
        .arg(aspect.den);
}

// Gives 1 for a frame, 0 when the graph needs more input, and -1 for the end of the stream as well
// as for an error.
int pullFrom(AVFilterContext *sink, AVFrame *frame)
{
    const int result = av_buffersink_get_frame(sink, frame);
    if (result >= 0)
        return 1;
    return result == AVERROR(EAGAIN) ? 0 : -1;
}

}  // namespace

CompositePictureFilter::~CompositePictureFilter()
{
    avfilter_graph_free(&_graph);
}

// rear may be null, and the graph text must then use only [0:v]. The sources and the sink are
// created first, so that the parsed text has something to attach to.
QString CompositePictureFilter::open(const QString &graph, const AVCodecContext *front, AVRational frontTimeBase,
                                     const AVCodecContext *rear, AVRational rearTimeBase)
{
    _graph = avfilter_graph_alloc();
    if (!_graph)
        return QStringLiteral("cannot build the picture filters: out of memory");
    const AVFilter *buffer = avfilter_get_by_name("buffer");
    int result = avfilter_graph_create_filter(&_sources[0], buffer, "front",
                                              pictureSourceArgs(front, frontTimeBase).toUtf8().constData(),
                                              nullptr, _graph);
    if (result >= 0 && rear)
        result = avfilter_graph_create_filter(&_sources[1], buffer, "rear",
                                              pictureSourceArgs(rear, rearTimeBase).toUtf8().constData(), nullptr,
                                              _graph);
    if (result >= 0)
        result = avfilter_graph_create_filter(&_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                              _graph);
    if (result < 0)
        return QStringLiteral("cannot build the picture filters: %1").arg(ffmpegErrorText(result));

    // The graph's open ends: the sources feed [0:v] and [1:v], the sink takes [v].
    AVFilterInOut *outputs = avfilter_inout_alloc();
    // The names are meant from the outside: outputs lists what the sources give out, inputs what
    // the sink takes in.
    AVFilterInOut *inputs = avfilter_inout_alloc();
    AVFilterInOut *rearOutput = rear ? avfilter_inout_alloc() : nullptr;
    if (outputs && inputs && (rearOutput || !rear)) {
        // Freeing the list frees the names too, so they must be allocated copies and not literals.
        outputs->name = av_strdup("0:v");
        outputs->filter_ctx = _sources[0];
        // Chains the rear behind the front; without a rear this is null and ends the list.
        outputs->next = rearOutput;
        if (rearOutput) {
            rearOutput->name = av_strdup("1:v");
            rearOutput->filter_ctx = _sources[1];
        }
        inputs->name = av_strdup("v");
        inputs->filter_ctx = _sink;
        // Takes over both lists and leaves in them whatever stayed unconnected, which is freed
        // below.
        result = avfilter_graph_parse_ptr(_graph, graph.toUtf8().constData(), &inputs, &outputs, nullptr);
    } else {
        // Not yet linked behind outputs on this path, so freeing outputs would not reach it.
        avfilter_inout_free(&rearOutput);
        result = AVERROR(ENOMEM);
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (result >= 0)
        result = avfilter_graph_config(_graph, nullptr);
    if (result < 0)
        return QStringLiteral("cannot build the picture filters: %1").arg(ffmpegErrorText(result));
    return {};
}

// input is 0 for the front and 1 for the rear, which exists only if open was given one. With flags
// 0 a reference-counted frame gives up its data and comes back empty, ready for the next picture.
QString CompositePictureFilter::push(int input, AVFrame *frame)
{
    const int result = av_buffersrc_add_frame_flags(_sources[input], frame, 0);
    // End of stream means the graph wants nothing more from this input, which is no failure.
    if (result < 0 && result != AVERROR_EOF)
        return QStringLiteral("cannot filter the pictures: %1").arg(ffmpegErrorText(result));
    return {};
}

int CompositePictureFilter::pull(AVFrame *frame)
{
    return pullFrom(_sink, frame);
}

// Valid only after open has configured the graph; the filters may have chosen another time base
// than the sources have.
AVRational CompositePictureFilter::outputTimeBase() const
{
    return av_buffersink_get_time_base(_sink);
}

CompositeSoundFilter::~CompositeSoundFilter()
{
    avfilter_graph_free(&_graph);
}

// Builds source, converter and sink by hand, since the chain never varies. Each step runs only if
// the ones before it succeeded, so result holds the first error.
QString CompositeSoundFilter::open(const AVCodecContext *decoder, int sampleRate, const AVChannelLayout &layout)
{
    _graph = avfilter_graph_alloc();
    if (!_graph)
        return QStringLiteral("cannot build the sound filters: out of memory");
    char inLayout[64] = {};
    char outLayout[64] = {};
    AVChannelLayout decoded = {};
    // Some decoders give only a channel count. The default layout for that count stands in, such
    // as stereo for 2, because the source needs a layout it can name.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoded, decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&decoded, &decoder->ch_layout);
    av_channel_layout_describe(&decoded, inLayout, sizeof(inLayout));
    // The copy may own memory; its text is all that is needed from here on.
    av_channel_layout_uninit(&decoded);
    av_channel_layout_describe(&layout, outLayout, sizeof(outLayout));

    // One tick is one sample, so pts pushed here must be sample counts at the decoder's rate.
    const QString sourceArgs = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
                                   .arg(decoder->sample_rate)
                                   .arg(QString::fromLatin1(av_get_sample_fmt_name(decoder->sample_fmt)))
                                   .arg(QString::fromLatin1(inLayout));
    // Planar float at the given rate and layout, whatever the decoder delivers, so that the sound
    // of all pieces can be joined.
    const QString convert = QStringLiteral("sample_fmts=fltp:sample_rates=%1:channel_layouts=%2")
                                .arg(sampleRate)
                                .arg(QString::fromLatin1(outLayout));
    AVFilterContext *format = nullptr;
    int result = avfilter_graph_create_filter(&_source, avfilter_get_by_name("abuffer"), "sound",
                                              sourceArgs.toUtf8().constData(), nullptr, _graph);
    if (result >= 0)
        result = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "convert",
                                              convert.toUtf8().constData(), nullptr,
                                              _graph);
    if (result >= 0)
        result = avfilter_graph_create_filter(&_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                              _graph);
    if (result >= 0)
        result = avfilter_link(_source, 0, format, 0);
    if (result >= 0)
        result = avfilter_link(format, 0, _sink, 0);
    if (result >= 0)
        result = avfilter_graph_config(_graph, nullptr);
    if (result < 0)
        return QStringLiteral("cannot build the sound filters: %1").arg(ffmpegErrorText(result));
    return {};
}

// A null frame ends the sound, after which pull hands out what the conversion still held back.
QString CompositeSoundFilter::push(AVFrame *frame)
{
    const int result = av_buffersrc_add_frame_flags(_source, frame, 0);
    if (result < 0 && result != AVERROR_EOF)
        return QStringLiteral("cannot filter the sound: %1").arg(ffmpegErrorText(result));
    return {};
}

int CompositeSoundFilter::pull(AVFrame *frame)
{
    return pullFrom(_sink, frame);
}
