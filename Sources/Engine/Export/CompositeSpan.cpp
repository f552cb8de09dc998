/*
 * Lays the recordings of a request end to end and cuts the requested span into one part per
 * recording it touches. Each length is read first, as the total is needed to limit the span; a
 * second pass intersects the span with each piece.
 */
#include "CompositeSpan.h"

#include "ExportNames.h"
#include "RecordingLength.h"

#include <QFileInfo>

QList<CompositePieceSpan> compositeSpans(const ExportRequest &request, QString &error)
{
    QList<CompositePieceSpan> spans;
    if (request.pieces.isEmpty()) {
        error = QStringLiteral("nothing to export");
        return {};
    }
    double pieceStart = 0;
    double total = 0;
    QList<double> lengths;
    for (const ExportPiece &piece : request.pieces) {
        if (!QFileInfo::exists(piece.front)) {
            error = QStringLiteral("%1 is not there any more").arg(QFileInfo(piece.front).fileName());
            return {};
        }
        const double seconds = recordingSeconds(piece.front);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // lengths.
        if (!(seconds > 0)) {
            error = QStringLiteral("cannot tell how long %1 runs").arg(QFileInfo(piece.front).fileName());
            return {};
        }
        lengths << seconds;
        total += seconds;
    }
    const double from = std::max(0.0, request.from);
    // A negative end means up to the end of the last piece.
    const double to = request.to < 0 ? total : std::min(request.to, total);
    if (!(to > from)) {
        error = QStringLiteral("the span %1 s to %2 s holds nothing to export").arg(from).arg(to);
        return {};
    }
    for (int i = 0; i < lengths.size(); ++i) {
        const double start = std::max(from, pieceStart);
        const double end = std::min(to, pieceStart + lengths[i]);
        // Two 60 s pieces with a span of 50 to 70 give 50-60 of the first at offset 0 and 0-10 of
        // the second at offset 10. Pieces outside the span are left out, so the piece index can
        // skip numbers.
        if (end > start)
            spans << CompositePieceSpan{i, start - pieceStart, end - pieceStart, start - from, lengths[i]};
        pieceStart += lengths[i];
    }
    return spans;
}

QString compositeFileName(const ExportRequest &request, double from, double to)
{
    const QString base = QFileInfo(request.pieces.value(0).front).completeBaseName();
    return QStringLiteral("%1_%2_composite.mp4").arg(base, exportSpanText(from, to));
}
