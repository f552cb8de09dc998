#include "PictureOrder.h"

#include <QIODevice>
#include <QtEndian>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

// Bytes of a slice NAL unit that hold its header up to the picture order count, with room.
constexpr qint64 kSliceHeaderBytes = 96;
// A parameter set longer than this is not a camera's.
constexpr qint64 kMaxParameterSet = 4096;
constexpr int kMaxUnitsPerPicture = 256;

const QByteArray kStartCode("\0\0\0\1", 4);

struct ParserDeleter {
    void operator()(AVCodecParserContext *parser) const { av_parser_close(parser); }
};
struct CodecDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};

// The parameter sets of an avcC or hvcC box payload, each behind a start code.
QByteArray parameterSets(const QByteArray &config, bool hevc)
{
    QByteArray out;
    const auto *data = reinterpret_cast<const uchar *>(config.constData());
    const qint64 size = config.size();
    const auto unit = [&](qint64 &at) {
        if (size - at < 2)
            return false;
        const qint64 length = qFromBigEndian<quint16>(data + at);
        if (size - at - 2 < length)
            return false;
        out += kStartCode + config.mid(int(at + 2), int(length));
        at += 2 + length;
        return true;
    };
    if (hevc) {
        if (size < 23)
            return {};
        qint64 at = 23;
        for (int array = 0; array < data[22]; ++array) {
            if (size - at < 3)
                return out;
            const int count = qFromBigEndian<quint16>(data + at + 1);
            at += 3;
            for (int i = 0; i < count; ++i) {
                if (!unit(at))
                    return out;
            }
        }
        return out;
    }
    if (size < 6)
        return {};
    qint64 at = 6;
    for (int i = 0; i < (data[5] & 0x1F); ++i) {
        if (!unit(at))
            return out;
    }
    if (at >= size)
        return out;
    const int pictureSets = data[at++];
    for (int i = 0; i < pictureSets; ++i) {
        if (!unit(at))
            return out;
    }
    return out;
}

bool isSlice(uchar first, bool hevc)
{
    const int type = hevc ? (first >> 1) & 0x3F : first & 0x1F;
    return hevc ? type < 32 : type >= 1 && type <= 5;
}

// The picture's units in the form the parser reads: parameter sets whole, the first slice only
// as far as its header, the rest left out. Empty when the picture cannot be read.
QByteArray pictureHead(QIODevice &file, const MP4RecoveredSample &sample, int prefix, bool hevc)
{
    QByteArray out;
    qint64 at = sample.offset;
    const qint64 end = sample.offset + sample.size;
    for (int count = 0; count < kMaxUnitsPerPicture && end - at > prefix; ++count) {
        if (!file.seek(at))
            return {};
        const QByteArray head = file.read(prefix + kSliceHeaderBytes);
        if (head.size() <= prefix)
            return {};
        qint64 length = 0;
        for (int i = 0; i < prefix; ++i)
            length = (length << 8) | uchar(head[i]);
        if (length <= 0 || length > end - at - prefix)
            return {};
        const uchar first = uchar(head[prefix]);
        if (isSlice(first, hevc)) {
            out += kStartCode + head.mid(prefix, int(std::min<qint64>(length, kSliceHeaderBytes)));
            return out;
        }
        if (length <= kMaxParameterSet) {
            if (!file.seek(at + prefix))
                return {};
            out += kStartCode + file.read(length);
        }
        at += prefix + length;
    }
    return {};
}

}  // namespace

PictureOrder PictureOrder::of(const MP4RepairReference &reference, QIODevice &file,
                              const std::vector<MP4RecoveredSample> &samples)
{
    PictureOrder order;
    const AVCodecID id = reference.hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser(av_parser_init(id));
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(avcodec_find_decoder(id)));
    if (!parser || !context)
        return order;
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    const QByteArray sets = parameterSets(reference.videoConfig, reference.hevc);

    // Picture order counts in decode order, with where each run between refreshes starts.
    std::vector<int> counts;
    std::vector<size_t> runStarts;
    for (const MP4RecoveredSample &sample : samples) {
        if (!sample.video)
            continue;
        QByteArray unit = pictureHead(file, sample, reference.nalLengthSize, reference.hevc);
        if (unit.isEmpty())
            return order;
        // The parser keeps the sets it has read; giving them again with each refresh lets a
        // damaged set in the stream spoil no more than one run. Reading them costs far more than
        // a slice header, so they do not go with every picture.
        if (counts.empty() || sample.keyFrame)
            unit.prepend(sets);
        unit.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
        uint8_t *out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser.get(), context.get(), &out, &outSize,
                         reinterpret_cast<const uint8_t *>(unit.constData()),
                         unit.size() - AV_INPUT_BUFFER_PADDING_SIZE, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        const int count = parser->output_picture_number;
        // An instantaneous refresh starts the counts again.
        if (counts.empty() || (sample.keyFrame && count == 0))
            runStarts.push_back(counts.size());
        counts.push_back(count);
    }
    runStarts.push_back(counts.size());

    std::vector<qint32> offsets(counts.size(), 0);
    bool reordered = false;
    for (size_t run = 0; run + 1 < runStarts.size(); ++run) {
        const size_t begin = runStarts[run];
        const size_t end = runStarts[run + 1];
        std::vector<size_t> shown(end - begin);
        std::iota(shown.begin(), shown.end(), begin);
        std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) { return counts[a] < counts[b]; });
        for (size_t rank = 0; rank < shown.size(); ++rank) {
            const size_t picture = shown[rank];
            offsets[picture] = qint32(qint64(begin + rank) - qint64(picture));
            reordered = reordered || offsets[picture] != 0;
        }
    }
    if (!reordered)
        return order;
    const qint32 least = *std::min_element(offsets.begin(), offsets.end());
    order.delay = -least;
    for (qint32 &offset : offsets)
        offset += order.delay;
    order.offsets = std::move(offsets);
    return order;
}
