// Hardware decoding through FFmpeg's hwaccel (VA-API), with software as the fall-back whenever the
// preference, the machine, the codec or the device says no.
#include "DecoderLog.h"
#include "FFMpegDecoder.h"

#include <QSettings>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

bool hardwareDecodingAllowed()
{
    const QSettings preferences(QStringLiteral("Tandem"), QStringLiteral("Tandem"));
    const QString value = preferences.value(QStringLiteral("HardwareDecoding"), QStringLiteral("auto"))
                              .toString().trimmed().toLower();
    return value != QLatin1String("off");
}

namespace {

// The codec asks which of the formats it offers to decode into: the device's while the device
// takes this stream's profile, else the first in memory, which makes it decode in software.
AVPixelFormat pickFormat(AVCodecContext *context, const AVPixelFormat *offered)
{
    const int wanted = int(reinterpret_cast<intptr_t>(context->opaque));
    for (const AVPixelFormat *format = offered; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == wanted)
            return *format;
    }
    qCInfo(lcDecoder) << "the device does not take this stream's profile; decoding in software";
    for (const AVPixelFormat *format = offered; *format != AV_PIX_FMT_NONE; ++format) {
        const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(*format);
        if (description && !(description->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *format;
    }
    return AV_PIX_FMT_NONE;
}

}  // namespace

void FFMpegDecoder::setUpHardware(AVCodecContext *context, const AVCodec *codec)
{
    releaseHardware();
    const char *why = nullptr;
    const AVCodecHWConfig *config = nullptr;
    if (!hardwareDecodingAllowed()) {
        why = "hardware decoding is off (HardwareDecoding=off)";
    } else {
        for (int i = 0; (config = avcodec_get_hw_config(codec, i)); ++i) {
            if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)
                && config->device_type == AV_HWDEVICE_TYPE_VAAPI)
                break;
        }
        if (!config)
            why = "FFmpeg has no VA-API decoding for this codec";
        else if (av_hwdevice_ctx_create(&_hwDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0)
            why = "no VA-API device";
    }
    if (why) {
        releaseHardware();
        qCInfo(lcDecoder).noquote() << "channel" << myID << "decodes in software:" << why;
        return;
    }
    context->hw_device_ctx = av_buffer_ref(_hwDevice);
    context->opaque = reinterpret_cast<void *>(intptr_t(config->pix_fmt));
    context->get_format = pickFormat;
    _hwPixelFormat = config->pix_fmt;
    _hwActive = context->hw_device_ctx != nullptr;
    qCInfo(lcDecoder).noquote() << "channel" << myID << "decodes with VA-API";
}

bool FFMpegDecoder::transferHardwarePicture()
{
    if (!_transferFrame)
        _transferFrame = av_frame_alloc();
    if (!_transferFrame)
        return false;
    av_frame_unref(_transferFrame);
    if (av_hwframe_transfer_data(_transferFrame, _videoFrame, 0) < 0
        || av_frame_copy_props(_transferFrame, _videoFrame) < 0)
        return false;
    // The copy in memory (nv12 as a rule) stands in for the device's picture.
    av_frame_unref(_videoFrame);
    av_frame_move_ref(_videoFrame, _transferFrame);
    return true;
}

void FFMpegDecoder::fallBackToSoftware(const char *why)
{
    qCWarning(lcDecoder).noquote() << "channel" << myID << "decodes in software from now:" << why;
    AVCodecContext *software = nullptr;
    if (!video_st || !openVideoCodec(software, video_st, false)) {
        qCWarning(lcDecoder).noquote() << "channel" << myID << "cannot decode in software either";
        releaseHardware();
        return;
    }
    avcodec_free_context(&_videoCodec);
    _videoCodec = software;
    _drainSent = false;
    // The software codec starts at a key frame: the reader goes back to the one before the last
    // picture queued, and pictures up to that one are decoded but not queued again.
    _seek.ask(_lastPictureTime + 0.001);
    wake();
}

void FFMpegDecoder::releaseHardware()
{
    av_buffer_unref(&_hwDevice);
    av_frame_free(&_transferFrame);
    _hwPixelFormat = -1;
    _hwActive = false;
}
