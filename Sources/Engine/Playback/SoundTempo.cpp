/*
 * Changes the length of mono 16-bit sound by running it through a small FFmpeg filter graph:
 * abuffer, atempo, aformat, abuffersink. start() builds the graph, push() feeds one block and
 * drains whatever is ready, and stop() frees the graph and zeroes the counters. The graph pointer
 * doubles as the on switch, so push() fails until start() has succeeded. The counts of samples in
 * and out let heldSeconds() tell how much sound is still inside.
 */
#include "SoundTempo.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <QByteArray>

#include <algorithm>
#include <cstring>

SoundTempo::~SoundTempo()
{
    stop();
}

void SoundTempo::stop()
{
    avfilter_graph_free(&_graph);
    // The graph owns its filters, so these pointers dangle once it is freed and must be cleared
    // with it.
    _source = nullptr;
    _sink = nullptr;
    _in = 0;
    _out = 0;
}

bool SoundTempo::start(int rate, double tempo)
{
    stop();
    // Written as a negated range so that a NaN tempo is refused too.
    if (rate <= 0 || !(tempo >= 0.5 && tempo <= 100))
        return false;
    _graph = avfilter_graph_alloc();
    if (!_graph)
        return false;
    _rate = rate;
    _tempo = tempo;
    const QByteArray source = "sample_fmt=s16:channel_layout=mono:sample_rate=" + QByteArray::number(rate)
        + ":time_base=1/" + QByteArray::number(rate);
    const QByteArray stretch = "tempo=" + QByteArray::number(tempo, 'f', 6);
    // Pins the output to mono s16, which push() relies on when it reads the first plane as
    // int16_t.
    const QByteArray format = "sample_fmts=s16:channel_layouts=mono:sample_rates=" + QByteArray::number(rate);
    AVFilterContext *atempo = nullptr;
    AVFilterContext *aformat = nullptr;
    bool ok = avfilter_graph_create_filter(&_source, avfilter_get_by_name("abuffer"), "in", source.constData(),
                                           nullptr, _graph) >= 0
        && avfilter_graph_create_filter(&atempo, avfilter_get_by_name("atempo"), "tempo", stretch.constData(),
                                        nullptr, _graph) >= 0
        && avfilter_graph_create_filter(&aformat, avfilter_get_by_name("aformat"), "format", format.constData(),
                                        nullptr, _graph) >= 0
        && avfilter_graph_create_filter(&_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                        _graph) >= 0;
    ok = ok && avfilter_link(_source, 0, atempo, 0) >= 0 && avfilter_link(atempo, 0, aformat, 0) >= 0
        && avfilter_link(aformat, 0, _sink, 0) >= 0 && avfilter_graph_config(_graph, nullptr) >= 0;
    if (!ok)
        stop();
    return ok;
}

bool SoundTempo::push(const int16_t *samples, int count, std::vector<int16_t> &out)
{
    if (!_graph || count <= 0)
        return _graph != nullptr;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return false;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = _rate;
    av_channel_layout_default(&frame->ch_layout, 1);
    frame->nb_samples = count;
    // Timestamps count samples, matching the 1/rate time base given to abuffer.
    frame->pts = _in;
    bool ok = av_frame_get_buffer(frame, 0) >= 0;
    if (ok) {
        std::memcpy(frame->data[0], samples, size_t(count) * sizeof(int16_t));
        ok = av_buffersrc_add_frame(_source, frame) >= 0;
    }
    av_frame_free(&frame);
    if (!ok)
        return false;
    _in += count;
    AVFrame *result = av_frame_alloc();
    if (!result)
        return false;
    int got = 0;
    // One block may yield no frame or several, so the sink is drained until it has no more to
    // give.
    while ((got = av_buffersink_get_frame(_sink, result)) >= 0) {
        const auto *data = reinterpret_cast<const int16_t *>(result->data[0]);
        out.insert(out.end(), data, data + result->nb_samples);
        _out += result->nb_samples;
        av_frame_unref(result);
    }
    av_frame_free(&result);
    // EAGAIN only means that the filter wants more input, which is the normal end of the drain.
    return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
}

double SoundTempo::heldSeconds() const
{
    if (!_graph)
        return 0;
    // Output is scaled back to input time: at 48000 Hz and tempo 2, 48000 in and 23000 out leave
    // 2000 samples, about 0.042 s.
    return std::max(0.0, (double(_in) - double(_out) * _tempo) / _rate);
}
