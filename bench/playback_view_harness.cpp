// Plays one recording through the playback service into the real video views and G-sensor graph
// in a window, and prints as JSON the CPU time of the main thread and of the whole process while
// it played.
//
// Usage: playback_view_harness [--seconds S] FILE
#include "GSensorView.h"
#include "PlaybackService.h"
#include "VideoOpenGLView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds of every thread of this process, summed by thread name (the decoders' and the play
// thread carry the program's name; the GL driver and Qt name theirs).
QJsonObject threadCpu()
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    QMap<QString, double> byName;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        const QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        if (fields.size() > 12)
            byName[name] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    QJsonObject result;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        result.insert(it.key(), std::round(it.value() * 100) / 100);
    return result;
}

double wallSeconds()
{
    return cpuSeconds(CLOCK_MONOTONIC);
}

// Counts the pictures routed to a view on their way through.
class CountingDisplay : public VideoDisplay {
public:
    explicit CountingDisplay(VideoOpenGLView *view)
        : _view(view)
    {
    }
    void enableDisplay() override { _view->enableDisplay(); }
    void disableDisplay() override { _view->disableDisplay(); }
    void drawVideo(_DEC_INFO *info) override
    {
        ++pictures;
        _view->drawVideo(info);
    }
    int64_t pictures = 0;

private:
    VideoOpenGLView *_view;
};

// The parts of the main window the service talks to, with read-outs updated as the window would.
class BenchWindow : public QWidget, public PlaybackServiceDelegate {
public:
    BenchWindow()
    {
        front.setFixedSize(608, 342);
        rear.setFixedSize(304, 171);
        graph.setFixedSize(360, 44);
        front.loadLogo(true);
        rear.loadLogo(false);
        auto *pictures = new QHBoxLayout;
        pictures->addWidget(&front);
        pictures->addWidget(&rear);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(pictures);
        layout->addWidget(&seek);
        layout->addWidget(&time);
        layout->addWidget(&gsensor);
        layout->addWidget(&graph);
        layout->addWidget(&gps);
        seek.setOrientation(Qt::Horizontal);
    }

    QList<VideoDisplay *> videoViews() const override
    {
        return {const_cast<CountingDisplay *>(&frontCount), const_cast<CountingDisplay *>(&rearCount)};
    }
    GSensorDisplay *gSensorView() const override { return const_cast<GSensorView *>(&graph); }
    void setViewerStatus(ViewerStatus) override {}
    void progressWithMin(double min, double max) override
    {
        seek.setRange(int(min * 1000), int(max * 1000));
    }
    void progressWithCurrent(double current) override
    {
        seek.setValue(int(current * 1000));
        time.setText(QString::number(current, 'f', 1));
    }
    void gsenserWithX(const QString &x, const QString &y, const QString &z, double) override
    {
        gsensor.setText("X:" + x + " Y:" + y + " Z:" + z);
    }
    void gpsWithTimestamp(const QDateTime &, double speed, const GpsCoordinate &, const QString &latitude,
                          const QString &longitude) override
    {
        gps.setText(latitude + " " + longitude + " " + QString::number(speed));
    }
    void endOfFile() override { ended = true; }

    VideoOpenGLView front;
    VideoOpenGLView rear;
    GSensorView graph;
    CountingDisplay frontCount{&front};
    CountingDisplay rearCount{&rear};
    QSlider seek;
    QLabel time;
    QLabel gsensor;
    QLabel gps;
    std::atomic<bool> ended{false};
};

}  // namespace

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
