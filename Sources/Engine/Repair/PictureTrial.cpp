/*
 * Answers one yes-or-no question by running a real decode: it opens the codec with the reference's
 * configuration, feeds it recovered pictures read from the file, and counts the frames that come
 * out. The first key picture gets a trial alone; if it gives no frame, the decoder is flushed and
 * a short run starting at the same picture is tried. One frame from either trial is enough for
 * true. A failed allocation, open or read ends it with false.
 */
#include "PictureTrial.h"

#include <QIODevice>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Enough pictures to get past a damaged first one; few enough to cost nothing.
constexpr int kTrialPictures = 3;

// FFmpeg's free functions take the address of the pointer and set it to null; here that is the
// deleter's own copy.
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
    // The context frees its extradata with FFmpeg's allocator, so the buffer has to come from
    // av_mallocz. The zeroed padding is there because bitstream readers may read past the end of
    // the configuration.
    context->extradata = static_cast<uint8_t *>(av_mallocz(size_t(config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata)
        return false;
    std::memcpy(context->extradata, config.constData(), size_t(config.size()));
    context->extradata_size = config.size();
    // Frame threads would hold pictures back before giving them out.
    context->thread_count = 1;
    // Asks the decoder to report an error in damaged data rather than carry on past it.
    context->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;

    const auto send = [&](const MP4RecoveredSample &sample) {
        if (av_new_packet(packet.get(), int(sample.size)) < 0)
            return false;
        if (!file.seek(sample.offset)
            || file.read(reinterpret_cast<char *>(packet->data), sample.size) != qint64(sample.size)) {
            av_packet_unref(packet.get());
            return false;
        }
        // The result is not looked at: a packet the decoder refuses yields no frame, and the count
        // of frames is what decides.
        avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        return true;
    };
    int decoded = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            ++decoded;
            av_frame_unref(frame.get());
        }
    };

    const auto first = std::find_if(samples.begin(), samples.end(),
                                     [](const MP4RecoveredSample &sample) { return sample.video && sample.keyFrame; });
    if (first == samples.end())
        return false;
    // The first picture alone, drained at once: a decoder that waits for later pictures before it
    // shows one would otherwise need them all decoded too.
    if (!send(*first))
        return false;
    // A null packet marks the end of the stream, so the decoder gives out what it still holds.
    // After that it takes no more packets until it is flushed.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    if (decoded > 0)
        return true;

    // It did not decode: try the pictures after it, which show whether the rest of the stream fits.
    avcodec_flush_buffers(context.get());
    int sent = 0;
    // Starts again from the key picture, since the flush dropped what was decoded. Sound samples
    // are passed over and do not count towards the three.
    for (auto sample = first; sample != samples.end() && sent < kTrialPictures; ++sample) {
        if (!sample->video)
            continue;
        ++sent;
        if (!send(*sample))
            return false;
        // Taking frames out after each packet keeps the decoder's output from filling up, which
        // would make it refuse the next one.
        drain();
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return decoded > 0;
}
