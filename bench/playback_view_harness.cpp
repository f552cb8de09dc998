// Plays one recording through the playback service into the real video views and G-sensor graph
// in a window, and prints as JSON the CPU time of the main thread and of the whole process while
// it played.
//
// Usage: playback_view_harness [--seconds S] FILE
#include "bench_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace benchwindow;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double limit = 0;
    if (args.size() >= 2 && args[0] == "--seconds") {
        limit = args[1].toDouble();
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: playback_view_harness [--seconds S] FILE\n");
        return 2;
    }

    BenchWindow window;
    window.show();
    PlaybackService service(&window);
    // Let the window appear and the views make their contexts before the clock starts.
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();

    const double wall0 = wallSeconds();
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    service.openFileWithUrl(QUrl::fromLocalFile(QFileInfo(args[0]).absoluteFilePath()));
    service.playAndPause();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window.ended || (limit > 0 && wallSeconds() - wall0 >= limit))
            app.quit();
    });
    watch.start(50);
    app.exec();
    const double wall = wallSeconds() - wall0;
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double mainThread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    const QJsonObject threads = threadCpu();
    const double position = service.getplaybackManager()->getPosition();
    const double length = service.getplaybackManager()->playLength();
    service.stopWithIsForce(true);

    const QJsonObject report{
        {"file", args[0]},
        {"length", length},
        {"position", position},
        {"ended", window.ended.load()},
        {"wallSeconds", wall},
        {"processCpuSeconds", process},
        {"mainThreadCpuSeconds", mainThread},
        {"mainThreadShare", wall > 0 ? mainThread / wall : 0},
        {"frontPictures", qint64(window.frontCount.pictures)},
        {"rearPictures", qint64(window.rearCount.pictures)},
        {"threadCpuSeconds", threads},
    };
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
