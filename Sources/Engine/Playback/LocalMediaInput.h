#pragma once

#include <QByteArray>
#include <QString>

struct AVFormatContext;

// How FFmpeg is given a file that a user named. A path is only ever a file: it goes to FFmpeg as
// "file:" and the path, and the file protocol is the only one allowed, so a name that looks like
// a protocol's URL ("concat:a|b", "http://...", "subfile:...") is a file name like any other.
// A "file://" URL stands for its local path.
QByteArray localMediaUrl(const QString &path);

// avformat_open_input for such a file: the same result, 0 or an FFmpeg error code.
int openLocalMedia(AVFormatContext **context, const QString &path);
