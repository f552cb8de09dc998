#include "PictureTrial.h"

#include <QIODevice>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <memory>

namespace {

// Enough pictures to get past a damaged first one; few enough to cost nothing.
constexpr int kTrialPictures = 3;

struct CodecDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

}  // namespace

bool picturesDecodeWithReference(const MP4RepairReference &reference, QIODevice &file,
                                 const std::vector<MP4RecoveredSample> &samples)
{
    const AVCodec *codec = avcodec_find_decoder(reference.hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!codec)
        return false;
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!context || !packet || !frame)
        return false;
    const QByteArray &config = reference.videoConfig;
    context->extradata = static_cast<uint8_t *>(av_mallocz(size_t(config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata)
        return false;
    std::memcpy(context->extradata, config.constData(), size_t(config.size()));
    context->extradata_size = config.size();
    context->thread_count = 1;
    context->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;

    int sent = 0;
    int decoded = 0;
    for (const MP4RecoveredSample &sample : samples) {
        if (!sample.video)
            continue;
        if (sent == 0 && !sample.keyFrame)
            continue;
        if (sent++ == kTrialPictures)
            break;
        if (av_new_packet(packet.get(), int(sample.size)) < 0)
            return false;
        if (!file.seek(sample.offset)
            || file.read(reinterpret_cast<char *>(packet->data), sample.size) != qint64(sample.size)) {
            av_packet_unref(packet.get());
            return false;
        }
        const int result = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if (result < 0)
            continue;
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            ++decoded;
            av_frame_unref(frame.get());
        }
    }
    avcodec_send_packet(context.get(), nullptr);
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
        ++decoded;
        av_frame_unref(frame.get());
    }
    return decoded > 0;
}
