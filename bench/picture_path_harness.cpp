// The picture path's cost in the real video views: plays one recording through the playback
// service into the two views for a while, pauses it and keeps the window up paused for a while,
// and prints as JSON the CPU time of the process while it played and while it stood paused.
// The peak memory is measured from outside (bench/picture_path.sh runs it under /usr/bin/time).
//
// With --shots DIR, the two views are saved there (front.png, rear.png) as they show the paused
// picture, and the front zoomed x4 (front-zoom.png), to compare how pictures look.
//
// Usage: picture_path_harness [--seconds S] [--paused P] [--shots DIR] FILE
#include "bench_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

using namespace benchwindow;

namespace {

// Runs the event loop for the given wall time.
void runFor(QApplication &app, double seconds)
{
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double playSeconds = 20;
    double pausedSeconds = 10;
    QString shots;
    while (args.size() >= 2 && args[0].startsWith("--")) {
        if (args[0] == "--seconds")
            playSeconds = args[1].toDouble();
        else if (args[0] == "--paused")
            pausedSeconds = args[1].toDouble();
        else if (args[0] == "--shots")
            shots = args[1];
        else
            break;
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: picture_path_harness [--seconds S] [--paused P] FILE\n");
        return 2;
    }

    BenchWindow window;
    window.show();
    PlaybackService service(&window);
    // Let the window appear and the views make their contexts before the clock starts.
    runFor(app, 0.5);

    const double wall0 = wallSeconds();
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    service.openFileWithUrl(QUrl::fromLocalFile(QFileInfo(args[0]).absoluteFilePath()));
    service.playAndPause();
    runFor(app, playSeconds);
    const double playWall = wallSeconds() - wall0;
    const double playCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const int64_t frontPlayed = window.frontCount.pictures;
    const int64_t rearPlayed = window.rearCount.pictures;
    const QJsonObject playThreads = threadCpu();

    service.pause();
    // The pause settles (the owner thread carries it out) before the paused clock starts.
    runFor(app, 1.0);
    const double pausedWall0 = wallSeconds();
    const double pausedCpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    runFor(app, pausedSeconds);
    const double pausedWall = wallSeconds() - pausedWall0;
    const double pausedCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - pausedCpu0;
    if (!shots.isEmpty()) {
        window.front.grabFramebuffer().save(shots + "/front.png");
        window.rear.grabFramebuffer().save(shots + "/rear.png");
        // And the front zoomed x4 with its inset, as a double click shows it.
        window.front.mouseUp(2);
        runFor(app, 0.3);
        window.front.grabFramebuffer().save(shots + "/front-zoom.png");
    }
    service.stopWithIsForce(true);

    const QJsonObject report{
        {"file", args[0]},
        {"playWallSeconds", playWall},
        {"playCpuSeconds", playCpu},
        {"frontPictures", qint64(frontPlayed)},
        {"rearPictures", qint64(rearPlayed)},
        {"threadCpuSecondsAfterPlay", playThreads},
        {"pausedWallSeconds", pausedWall},
        {"pausedCpuSeconds", pausedCpu},
        {"pausedCpuPercent", pausedWall > 0 ? 100 * pausedCpu / pausedWall : 0},
    };
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
