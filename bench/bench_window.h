#pragma once

// The parts of the main window that the playback service talks to, and the CPU clocks the
// window harnesses (bench/*_harness.cpp) report with.

#include "GSensorView.h"
#include "PlaybackService.h"
#include "VideoOpenGLView.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QSize>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <unistd.h>

namespace benchwindow {

inline double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double wallSeconds()
{
    return cpuSeconds(CLOCK_MONOTONIC);
}

// CPU seconds of every thread of this process, summed by thread name (the decoders' and the play
// thread carry the program's name; the GL driver and Qt name theirs).
inline QJsonObject threadCpu()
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

// The two video views side by side, the seek slider, the read-outs and the G-sensor graph, updated
// as the window would. The front view is always the main window's 608x342.
class BenchWindow : public QWidget, public PlaybackServiceDelegate {
public:
    explicit BenchWindow(QSize rearSize = QSize(304, 171))
    {
        front.setFixedSize(608, 342);
        rear.setFixedSize(rearSize);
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

}  // namespace benchwindow
