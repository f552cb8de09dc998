#pragma once

#include <QString>

class QIODevice;

// What is wrong with a recording file, as far as its boxes tell without decoding anything.
struct MP4Damage {
    enum class Kind {
        // Whole, or an AVI recording (which has no boxes to check).
        none,
        // A zero-length file: the camera created it and lost power before writing.
        empty,
        // Media data without a movie box: nothing can play it until its index is rebuilt.
        noIndex,
        // The movie box indexes less than the media data holds, or points past the file's end.
        partialIndex,
        // A fragmented file whose last fragment was cut short.
        cutFragment,
        // Neither an MP4 nor an AVI file: a text or a picture given a recording's name. Nothing
        // can play or repair it.
        notRecording,
    };

    Kind kind = Kind::none;
    // Where the media data starts (its box header) and where it really ends in the file.
    qint64 mdatOffset = 0;
    qint64 mdatEnd = 0;
    // Bytes of media data that no index covers.
    qint64 unindexedBytes = 0;
    // For a fragmented file, where the boxes worth keeping end: the last complete fragment (moof
    // and its mdat), or the movie box when no fragment is complete.
    qint64 completeFragmentsEnd = 0;

    bool damaged() const { return kind != Kind::none; }
    // A short English sentence for logs and the command line.
    QString description() const;

    static MP4Damage inspect(const QString &path);
    static MP4Damage inspect(QIODevice &device);
};
