// Runs one composite export for bench/export_composite.sh, or writes the filter graph that
// export gives the span's first piece, for the ffmpeg command line to run the same.
//
// export_composite_runner [--graph FILE] [--layout pip|side|stacked] [--mirror] [--no-overlay]
//                         [--width N] FROM TO DIRECTORY FRONT [REAR] [FRONT REAR]...
#include "CompositeExport.h"
#include "CompositeGraph.h"
#include "CompositeOverlayText.h"
#include "CompositeSource.h"
#include "RecordingLength.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

// Exits with 2 when arguments are missing and 1 when a source, the graph file or the export fails.
// Standard output carries the finished files alone, so a script can read them.
int main(int argc, char **argv)
{
    // As quiet as ffmpeg -v error, so both sides of the benchmark print alike.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    av_log_set_level(AV_LOG_ERROR);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    ExportRequest request;
    QString graphFile;
    // Options have to come before FROM: the loop stops at the first argument without a leading
    // "--".
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--graph") && !args.isEmpty())
            graphFile = args.takeFirst();
        else if (option == QLatin1String("--mirror"))
            request.mirrorRear = true;
        else if (option == QLatin1String("--no-overlay"))
            request.overlay = false;
        else if (option == QLatin1String("--width") && !args.isEmpty())
            request.width = args.takeFirst().toInt();
        else if (option == QLatin1String("--layout") && !args.isEmpty()) {
            const QString layout = args.takeFirst();
            // Names other than side and stacked, pip among them, give picture in picture.
            request.layout = layout == QLatin1String("side")      ? CompositeLayout::SideBySide
                             : layout == QLatin1String("stacked") ? CompositeLayout::Stacked
                                                                  : CompositeLayout::PictureInPicture;
        }
    }
    // Four are needed at least: FROM, TO, DIRECTORY and one FRONT.
    if (args.size() < 4) {
        std::fputs("usage: export_composite_runner [--graph FILE] [--layout pip|side|stacked] [--mirror] [--no-overlay] "
                   "[--width N] FROM TO DIRECTORY FRONT [REAR]...\n", stderr);
        return 2;
    }
    request.from = args.takeFirst().toDouble();
    request.to = args.takeFirst().toDouble();
    request.directory = args.takeFirst();
    // Braces evaluate from left to right, so the front is taken before the check for a rear. A B C
    // gives the pieces A with B, and C with an empty rear.
    while (!args.isEmpty())
        request.pieces << ExportPiece{args.takeFirst(), args.isEmpty() ? QString() : args.takeFirst()};

    // Writes the graph and returns without exporting. The spec is filled from the same request the
    // export would get, for the first piece alone.
    if (!graphFile.isEmpty()) {
        const ExportPiece &piece = request.pieces.first();
        CompositeSource front;
        // open() returns an error text, empty on success. The front has to be open before its
        // picture size can settle the size of the composite.
        if (!front.open(piece.front, false).isEmpty())
            return 1;
        CompositeGraphSpec spec;
        spec.layout = request.layout;
        spec.size = compositeSize(request.layout, request.width, front.pictureSize());
        spec.withRear = !piece.rear.isEmpty();
        spec.mirrorRear = request.mirrorRear;
        if (request.overlay) {
            // The text at FROM is what the graph starts with; the commands cover the changes from
            // there to TO. With --no-overlay both stay at their defaults.
            const CompositeOverlayText text(piece.front, recordingSeconds(piece.front), request.speedUnit);
            spec.overlayFirstText = text.lineAt(request.from);
            spec.overlayCommands = text.commands(request.from, request.to);
        }
        QFile file(graphFile);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(compositeFilterGraph(spec).toUtf8());
        return 0;
    }
    const ExportResult result = exportComposite(request, {});
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(result.error));
        return 1;
    }
    QTextStream(stdout) << result.files.join(QLatin1Char('\n')) << '\n';
    return 0;
}
