/*
 * Turns a user's path into a file-only URL and opens it with FFmpeg; a path without a local name
 * gives ENOENT before FFmpeg is called.
 */
#include "LocalMediaInput.h"

#include "RecFileUnit.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

QByteArray localMediaUrl(const QString &path)
{
    const QString plain = RecFileUnit::localPath(path);
    if (plain.isEmpty())
        return {};
    return "file:" + QFile::encodeName(plain);
}

int openLocalMedia(AVFormatContext **context, const QString &path)
{
    const QByteArray url = localMediaUrl(path);
    if (url.isEmpty())
        return AVERROR(ENOENT);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(context, url.constData(), nullptr, &options);
    // avformat_open_input leaves unused options in the dictionary, so it is freed whatever the
    // result.
    av_dict_free(&options);
    return opened;
}
