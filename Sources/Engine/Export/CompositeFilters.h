#pragma once

#include <QString>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// One piece's picture filter graph (compositeFilterGraph's text) between its decoders and the
// writer: the front into [0:v], the rear into [1:v] (when the graph takes one), pictures out of [v].
class CompositePictureFilter
{
public:
    CompositePictureFilter() = default;
    CompositePictureFilter(const CompositePictureFilter &) = delete;
    CompositePictureFilter &operator=(const CompositePictureFilter &) = delete;
    ~CompositePictureFilter();

    // Empty on success, else a one-line reason. rear is null when the graph has no [1:v].
    QString open(const QString &graph, const AVCodecContext *front, AVRational frontTimeBase,
                 const AVCodecContext *rear, AVRational rearTimeBase);
    // input 0 front, 1 rear; a null frame ends that input. The frame is taken (left empty).
    QString push(int input, AVFrame *frame);
    // 1 with a picture in frame, 0 when none is ready yet, -1 at the end of the graph.
    int pull(AVFrame *frame);
    AVRational outputTimeBase() const;

private:
    AVFilterGraph *_graph = nullptr;
    AVFilterContext *_sources[2] = {};
    AVFilterContext *_sink = nullptr;
};

// A piece's front sound turned into the writer's planar float, rate and channel layout.
class CompositeSoundFilter
{
public:
    CompositeSoundFilter() = default;
    CompositeSoundFilter(const CompositeSoundFilter &) = delete;
    CompositeSoundFilter &operator=(const CompositeSoundFilter &) = delete;
    ~CompositeSoundFilter();

    QString open(const AVCodecContext *decoder, int sampleRate, const AVChannelLayout &layout);
    QString push(AVFrame *frame);  // null: the end
    int pull(AVFrame *frame);      // as CompositePictureFilter::pull

private:
    AVFilterGraph *_graph = nullptr;
    AVFilterContext *_source = nullptr;
    AVFilterContext *_sink = nullptr;
};
