#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// One channel's file of a span and where it starts on the play timeline (the pieces' lengths
// added up), in seconds.
struct RemuxPiece {
    QString path;
    double start = 0;
    double length = 0;  // the piece's own length on the play timeline
};

// What part of a piece went into the copy, in seconds of the piece's own time.
struct RemuxedPart {
    int piece = 0;  // index into the pieces given
    double from = 0;
    double to = 0;
};

struct RemuxResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // one line
    // The span written, on the play timeline: from the key frame at or before the asked start to
    // the end of the last picture.
    double from = 0;
    double to = 0;
    QList<RemuxedPart> parts;
    qint64 bytes = 0;  // media bytes copied
};

// Copies the pictures and sound of [from, to) of one channel's pieces, without decoding them, into
// one file whose container follows the output's extension (libavformat's remux, ffmpeg's -c copy).
// The copy starts at the key frame at or before from and ends with the last picture that starts
// before to (below 0: the end); pieces are joined with continuous timestamps, each stream of a
// piece placed at the piece's start on the play timeline unless that would overlap what came
// before. At a join the sound frames the source itself marks as not played (the encoder's
// priming, which its edit list skips) are left out, so sound and pictures keep in step over many
// pieces; the first piece keeps one such frame, as the source does.
class SpanRemux
{
public:
    // bytes: media bytes copied so far; called after each packet.
    using Progress = std::function<void(qint64 bytes)>;

    static RemuxResult remux(const QList<RemuxPiece> &pieces, double from, double to, const QString &output,
                             const Progress &progress, const std::atomic<bool> *cancel);
};
