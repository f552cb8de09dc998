#include "SpanRemux.h"

#include "ExportLog.h"
#include "FFmpegLog.h"
#include "LocalMediaInput.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct InputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext *context) const
    {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

// A packet that is read before the key frame the copy starts at is held until that frame says
// which sound belongs to the span; a camera interleaves a second or so, far below this.
constexpr size_t kMaxHeldPackets = 20000;

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The streams a copy takes: pictures and sound, in file order.
std::vector<int> copiedStreams(const AVFormatContext *input)
{
    std::vector<int> streams;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            streams.push_back(int(i));
    }
    return streams;
}

// Whether a stream of a later piece can go on in the stream the first piece opened: one sample
// description serves both only when the coding is the same.
bool sameCoding(const AVCodecParameters *a, const AVCodecParameters *b)
{
    if (a->codec_type != b->codec_type || a->codec_id != b->codec_id || a->width != b->width || a->height != b->height
        || a->sample_rate != b->sample_rate || a->ch_layout.nb_channels != b->ch_layout.nb_channels
        || a->extradata_size != b->extradata_size)
        return false;
    return a->extradata_size == 0 || std::equal(a->extradata, a->extradata + a->extradata_size, b->extradata);
}

// One stream of the copy.
struct Track {
    AVStream *out = nullptr;
    AVRational inputTimeBase{1, 1};
    bool video = false;
    qint64 shift = 0;          // added to the current piece's timestamps, in the input's time base
    bool shiftSet = false;     // whether this piece's shift is fixed yet
    qint64 end = AV_NOPTS_VALUE;  // where the last packet written ends, after the shift
    bool done = false;         // past the span in the current piece
};

class Remux
{
public:
    Remux(const QList<RemuxPiece> &pieces, double from, double to, const SpanRemux::Progress &progress,
          const std::atomic<bool> *cancel)
        : _pieces(pieces), _from(from), _end(to < 0 ? std::numeric_limits<double>::infinity() : to),
          _progress(progress), _cancel(cancel)
    {
    }

    RemuxResult run(const QString &output);

private:
    bool fail(const QString &error)
    {
        if (_result.error.isEmpty())
            _result.error = error;
        return false;
    }
    bool cancelled() const { return _cancel && _cancel->load(); }

    bool openOutput(const AVFormatContext *input, const std::vector<int> &streams);
    bool copyPiece(int index, bool first);
    // Places, filters and writes one packet of the current piece; false on a write error.
    bool take(AVPacket *packet, Track &track, bool first);

    const QList<RemuxPiece> &_pieces;
    const double _from;
    const double _end;
    const SpanRemux::Progress &_progress;
    const std::atomic<bool> *_cancel;

    Output _output;
    std::vector<Track> _tracks;
    int _videoTrack = -1;
    // The play time at which the copy's timestamps are 0: the start key frame's.
    double _zero = 0;
    // The key frame's time in the first piece's own time, once read.
    double _keyTime = std::numeric_limits<double>::quiet_NaN();
    double _pieceVideoEnd = 0;  // the end of the current piece's last picture, in its own time
    double _spanEnd = 0;        // the end of the last picture written, after _zero
    QString _outputPath;
    RemuxResult _result;
};

bool Remux::openOutput(const AVFormatContext *input, const std::vector<int> &streams)
{
    // The temporary name says nothing of the container; the first piece's name does.
    const AVOutputFormat *format = av_guess_format(nullptr, QFile::encodeName(_pieces.first().path).constData(), nullptr);
    if (!format)
        return fail(QStringLiteral("no container to copy %1 into").arg(nameOf(_pieces.first().path)));
    AVFormatContext *context = nullptr;
    if (const int code = avformat_alloc_output_context2(&context, format, nullptr, nullptr); code < 0)
        return fail(QStringLiteral("cannot start the copy: %1").arg(ffmpegErrorText(code)));
    _output.reset(context);
    av_dict_copy(&context->metadata, input->metadata, 0);
    for (const int index : streams) {
        const AVStream *in = input->streams[index];
        AVStream *out = avformat_new_stream(context, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return fail(QStringLiteral("cannot start the copy: out of memory"));
        // As ffmpeg -c copy does: keep the source's tag (hvc1 rather than hev1, say) where the
        // container takes it.
        unsigned int tag = 0;
        if (format->codec_tag && av_codec_get_id(format->codec_tag, in->codecpar->codec_tag) != in->codecpar->codec_id
            && av_codec_get_tag2(format->codec_tag, in->codecpar->codec_id, &tag))
            out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->disposition = in->disposition;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        out->avg_frame_rate = in->avg_frame_rate;
        av_dict_copy(&out->metadata, in->metadata, 0);
        Track track;
        track.out = out;
        track.inputTimeBase = in->time_base;
        track.video = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (track.video && _videoTrack < 0)
            _videoTrack = int(_tracks.size());
        _tracks.push_back(track);
    }
    if (_videoTrack < 0)
        return fail(QStringLiteral("%1 holds no pictures").arg(nameOf(_pieces.first().path)));
    if (const int code = avio_open(&context->pb, QFile::encodeName(_outputPath).constData(), AVIO_FLAG_WRITE); code < 0)
        return fail(QStringLiteral("cannot write in %1: %2").arg(QFileInfo(_outputPath).absolutePath(), ffmpegErrorText(code)));
    if (const int code = avformat_write_header(context, nullptr); code < 0)
        return fail(QStringLiteral("cannot copy %1: %2").arg(nameOf(_pieces.first().path), ffmpegErrorText(code)));
    return true;
}

bool Remux::take(AVPacket *packet, Track &track, bool first)
{
    const double base = av_q2d(track.inputTimeBase);
    const qint64 dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    const qint64 pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts;
    if (dts == AV_NOPTS_VALUE)
        return true;  // a packet without a time has no place in the span
    const double localEnd = _end - _pieces[_result.parts.last().piece].start;
    if (track.video) {
        // A picture decoded before the end is needed even when shown after it (B-frames); one
        // decoded after it is shown after it too.
        if (dts * base >= localEnd) {
            track.done = true;
            return true;
        }
    } else {
        if (pts * base >= localEnd) {
            track.done = true;
            return true;
        }
        // The frame the start falls in (or that ends there) primes the decoder; earlier ones
        // are outside the span.
        if (first && (pts + packet->duration) * base < _keyTime - base / 2)
            return true;
        if (!first && (packet->flags & AV_PKT_FLAG_DISCARD))
            return true;
    }

    if (!track.shiftSet) {
        const double start = _pieces[_result.parts.last().piece].start;
        track.shift = std::llround((start - _zero) / base);
        if (track.end != AV_NOPTS_VALUE && dts + track.shift < track.end)
            track.shift = track.end - dts;
        track.shiftSet = true;
    }
    packet->dts = dts + track.shift;
    packet->pts = pts + track.shift;
    // An AVI gives its packets no duration; a picture lasts a frame of the stream's rate.
    qint64 duration = packet->duration;
    if (duration <= 0 && track.video && track.out->avg_frame_rate.num > 0)
        duration = av_rescale_q(1, av_inv_q(track.out->avg_frame_rate), track.inputTimeBase);
    track.end = packet->dts + duration;
    if (track.video) {
        _pieceVideoEnd = std::max(_pieceVideoEnd, (pts + duration) * base);
        _spanEnd = std::max(_spanEnd, (packet->pts + duration) * base);
    }

    const int size = packet->size;
    packet->stream_index = track.out->index;
    packet->pos = -1;
    av_packet_rescale_ts(packet, track.inputTimeBase, track.out->time_base);
    if (const int code = av_interleaved_write_frame(_output.get(), packet); code < 0)
        return fail(QStringLiteral("cannot write the copy: %1").arg(ffmpegErrorText(code)));
    _result.bytes += size;
    if (_progress)
        _progress(_result.bytes);
    return true;
}

bool Remux::copyPiece(int index, bool first)
{
    const RemuxPiece &piece = _pieces[index];
    const QString name = nameOf(piece.path);
    AVFormatContext *opened = nullptr;
    if (const int code = openLocalMedia(&opened, piece.path); code < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(name, ffmpegErrorText(code)));
    Input input(opened);
    // An MP4's sample descriptions say all a copy needs; other containers may need a look at
    // their packets.
    if (!QByteArray(input->iformat->name).contains("mp4")) {
        if (const int code = avformat_find_stream_info(input.get(), nullptr); code < 0)
            return fail(QStringLiteral("cannot read %1: %2").arg(name, ffmpegErrorText(code)));
    }

    const std::vector<int> streams = copiedStreams(input.get());
    if (first) {
        if (!openOutput(input.get(), streams))
            return false;
    }
    if (streams.size() != _tracks.size())
        return fail(QStringLiteral("%1 does not hold the same streams as %2; export them apart")
                        .arg(name, nameOf(_pieces.first().path)));
    std::vector<int> trackOf(input->nb_streams, -1);
    for (size_t i = 0; i < streams.size(); ++i) {
        if (!sameCoding(_tracks[i].out->codecpar, input->streams[streams[i]]->codecpar))
            return fail(QStringLiteral("%1 is coded differently from %2; export them apart")
                            .arg(name, nameOf(_pieces.first().path)));
        trackOf[streams[i]] = int(i);
        _tracks[i].inputTimeBase = input->streams[streams[i]]->time_base;
        _tracks[i].shiftSet = false;
        _tracks[i].done = false;
    }
    const int videoStream = streams[_videoTrack];
    _result.parts.append({index, 0, 0});
    _pieceVideoEnd = 0;

    const double localFrom = first ? _from - piece.start : 0;
    if (first && localFrom > 0) {
        const AVRational base = input->streams[videoStream]->time_base;
        const qint64 target = qint64(std::floor(localFrom / av_q2d(base)));
        if (const int code = av_seek_frame(input.get(), videoStream, target, AVSEEK_FLAG_BACKWARD); code < 0)
            return fail(QStringLiteral("cannot find a key frame before %1 s in %2: %3")
                            .arg(localFrom).arg(name, ffmpegErrorText(code)));
    }

    // The expected pictures: what the index lists from the start picture to the end.
    qint64 pictures = 0;
    std::deque<Packet> held;
    Packet packet(av_packet_alloc());
    if (!packet)
        return fail(QStringLiteral("out of memory"));
    while (true) {
        if (cancelled()) {
            _result.cancelled = true;
            return fail(QStringLiteral("cancelled"));
        }
        const int code = av_read_frame(input.get(), packet.get());
        if (code == AVERROR_EOF)
            break;
        if (code < 0)
            return fail(QStringLiteral("cannot read %1: %2").arg(name, ffmpegErrorText(code)));
        const int trackIndex = packet->stream_index < int(trackOf.size()) ? trackOf[packet->stream_index] : -1;
        if (trackIndex < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        Track &track = _tracks[size_t(trackIndex)];
        if (first && std::isnan(_keyTime)) {
            // Until the key frame is read, sound waits and pictures before it are passed over.
            if (trackIndex != _videoTrack) {
                if (held.size() >= kMaxHeldPackets)
                    return fail(QStringLiteral("%1 has no key frame near %2 s").arg(name).arg(localFrom));
                held.push_back(Packet(av_packet_clone(packet.get())));
                av_packet_unref(packet.get());
                continue;
            }
            if (!(packet->flags & AV_PKT_FLAG_KEY) || packet->pts == AV_NOPTS_VALUE) {
                av_packet_unref(packet.get());
                continue;
            }
            _keyTime = packet->pts * av_q2d(track.inputTimeBase);
            _zero = piece.start + _keyTime;
            _result.parts.last().from = _keyTime;
            _result.from = _zero;
            for (Packet &waiting : held) {
                if (!take(waiting.get(), _tracks[size_t(trackOf[waiting->stream_index])], first))
                    return false;
            }
            held.clear();
        }
        if (!track.done) {
            const qint64 written = _result.bytes;
            if (!take(packet.get(), track, first))
                return false;
            if (track.video && _result.bytes != written)
                ++pictures;
        }
        av_packet_unref(packet.get());
        bool allDone = true;
        for (const Track &t : _tracks)
            allDone = allDone && t.done;
        if (allDone)
            break;
    }
    if (first && std::isnan(_keyTime))
        return fail(QStringLiteral("%1 has no key frame before %2 s").arg(name).arg(localFrom));

    // A card pulled out, or a file cut short, gives an early end rather than an error: the index
    // says how many pictures there should have been.
    AVStream *video = input->streams[videoStream];
    const double base = av_q2d(video->time_base);
    const double localEnd = _end - piece.start;
    qint64 listed = 0;
    const int entries = avformat_index_get_entries_count(video);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(video, i);
        if (entry && entry->timestamp * base < localEnd && (!first || entry->timestamp * base >= _keyTime - base / 2))
            ++listed;
    }
    if (pictures < listed)
        return fail(QStringLiteral("%1 ended after %2 of its %3 pictures in the span; was the card taken out?")
                        .arg(name).arg(pictures).arg(listed));
    _result.parts.last().to = _pieceVideoEnd;
    return true;
}

RemuxResult Remux::run(const QString &output)
{
    routeFFmpegLog();
    std::vector<int> used;
    for (int i = 0; i < _pieces.size(); ++i) {
        const RemuxPiece &piece = _pieces[i];
        if (piece.start < _end && (piece.length <= 0 || piece.start + piece.length > _from))
            used.push_back(i);
    }
    if (used.empty()) {
        fail(QStringLiteral("the span lies outside the recordings"));
        return _result;
    }
    _outputPath = output;
    bool ok = true;
    for (size_t i = 0; ok && i < used.size(); ++i)
        ok = copyPiece(used[i], i == 0);
    if (ok) {
        if (const int code = av_write_trailer(_output.get()); code < 0)
            ok = fail(QStringLiteral("cannot finish the copy: %1").arg(ffmpegErrorText(code)));
    }
    if (ok && _output->pb) {
        avio_flush(_output->pb);
        if (_output->pb->error < 0)
            ok = fail(QStringLiteral("cannot write the copy: %1").arg(ffmpegErrorText(_output->pb->error)));
        if (ok && avio_closep(&_output->pb) < 0)
            ok = fail(QStringLiteral("cannot write the copy"));
    }
    _output.reset();
    _result.to = _zero + _spanEnd;
    _result.ok = ok;
    return _result;
}

}  // namespace

RemuxResult SpanRemux::remux(const QList<RemuxPiece> &pieces, double from, double to, const QString &output,
                             const Progress &progress, const std::atomic<bool> *cancel)
{
    return Remux(pieces, from, to, progress, cancel).run(output);
}
