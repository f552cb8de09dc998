#pragma once

#include "ExportRequest.h"

#include <QList>
#include <QString>

// The part of one piece a span covers, in the piece's own seconds, and where it lands on the
// composite's time line.
struct CompositePieceSpan {
    int piece = 0;
    double from = 0;
    double to = 0;
    double offset = 0;          // seconds from the composite's start
    double pieceSeconds = 0;    // how long the whole piece runs
};

// The pieces' spans, from the lengths their indexes give (recordingSeconds), played one after
// the other. Empty with error set when the span is empty or a piece's length cannot be read.
QList<CompositePieceSpan> compositeSpans(const ExportRequest &request, QString &error);

// "<first piece's base name>_<from>-<to>_composite.mp4", the span in seconds.
QString compositeFileName(const ExportRequest &request, double from, double to);
