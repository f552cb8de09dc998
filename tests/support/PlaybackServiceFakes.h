#pragma once

#include "PlaybackServiceDelegate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Stand-ins for the main window and its views, as the playback service sees them. Each keeps
// what it was told under a lock, since a stop may run on another thread.
namespace fakes {

// A view that reads every picture it is given at once, as an upload would, so a record of a
// closed recording shows up as a use after free. Off, it drops what it is given, giving it back
// as every view must.
class VideoView : public VideoDisplay {
public:
    void enableDisplay() override
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (!on)
            ++enables;
        on = true;
    }

    void disableDisplay() override
    {
        std::lock_guard<std::mutex> lock(_lock);
        on = false;
        ++disables;
    }

    void drawVideo(_DEC_INFO *info) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (!on) {
            ++dropped;
            info->giveBack();
            return;
        }
        // The view's claim is what keeps the decoder from refilling the record while it is read.
        if (info->bSet <= 0)
            ++unclaimed;
        // The luma plane: one byte a pixel.
        const uint8_t *row = info->data[0];
        for (int y = 0; row && y < info->nHeight; ++y, row += info->linesize[0]) {
            for (int x = 0; x < info->nWidth; ++x)
                checksum += row[x];
        }
        channels.push_back(info->nChannel);
        times.push_back(info->dpts);
        info->giveBack();
    }

    bool isOn() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return on;
    }

    size_t drawn() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return channels.size();
    }

    std::vector<int> drawnChannels() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return channels;
    }

    std::vector<double> drawnTimes() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return times;
    }

    // Pictures that arrived with no claim left on them, free for the decoder to refill.
    int unclaimedCount() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return unclaimed;
    }

    // Pictures handed over while off, given back undrawn.
    int droppedCount() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return dropped;
    }

    int enableCount() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return enables;
    }

    int disableCount() const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return disables;
    }

private:
    mutable std::mutex _lock;
    bool on = false;
    int enables = 0;
    int disables = 0;
    int unclaimed = 0;
    int dropped = 0;
    uint64_t checksum = 0;
    std::vector<int> channels;
    std::vector<double> times;
};

class GSensorGraph : public GSensorDisplay {
public:
    void initWithGSensor(const TelemetryTrack &samples) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        ++inits;
        initSamples = samples.size();
        track = samples;
    }

    void drawGSensor(double position) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        positions.push_back(position);
    }

    void clearWithGSensor() override
    {
        std::lock_guard<std::mutex> lock(_lock);
        ++clears;
    }

    mutable std::mutex _lock;
    int inits = 0;
    int initSamples = -2;
    TelemetryTrack track;
    int clears = 0;
    std::vector<double> positions;
};

class SpeedLane : public SpeedLaneDisplay {
public:
    void initWithSpeeds(const TelemetryTrack &fixes) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        ++inits;
        initFixes = fixes.size();
        track = fixes;
    }

    void drawSpeedLane(double position) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        positions.push_back(position);
    }

    void clearSpeedLane() override
    {
        std::lock_guard<std::mutex> lock(_lock);
        ++clears;
    }

    mutable std::mutex _lock;
    int inits = 0;
    int initFixes = -2;
    TelemetryTrack track;
    int clears = 0;
    std::vector<double> positions;
};

struct GsensorReport {
    QString x, y, z;
    double progress;
};

struct GpsReport {
    QDateTime timestamp;
    double speed;
    GpsCoordinate location;
    QString latitude, longitude;
    // False for a report of no fix.
    bool fix = true;
};

// What the service reports to its window, kept for the test to read; the views are left to
// the window that derives from it.
class Reports : public PlaybackServiceDelegate {
public:
    void setViewerStatus(ViewerStatus status) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        statuses.push_back(status);
    }

    void progressWithMin(double min, double max) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        rangeMin = min;
        rangeMax = max;
        ++ranges;
    }

    void progressWithCurrent(double current) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        position = current;
    }

    void gsenserWithX(const QString &x, const QString &y, const QString &z, double progress) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        gsensor.push_back({x, y, z, progress});
    }

    void gpsWithTimestamp(const QDateTime &timestamp, double speed, const GpsCoordinate &location,
                          const QString &latitude, const QString &longitude) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        gps.push_back({timestamp, speed, location, latitude, longitude});
    }

    void gpsWithoutFix() override
    {
        std::lock_guard<std::mutex> lock(_lock);
        gps.push_back({{}, 0, {}, {}, {}, false});
    }

    void endOfFile() override { ++ends; }

    template <typename T>
    T read(const std::function<T()> &get) const
    {
        std::lock_guard<std::mutex> lock(_lock);
        return get();
    }

    std::atomic<int> ends{0};

    mutable std::mutex _lock;
    std::vector<ViewerStatus> statuses;
    double rangeMin = -1;
    double rangeMax = -1;
    int ranges = 0;
    double position = -1;
    std::vector<GsensorReport> gsensor;
    std::vector<GpsReport> gps;
};

class Window : public Reports {
public:
    QList<VideoDisplay *> videoViews() const override { return {&front, &rear}; }
    GSensorDisplay *gSensorView() const override { return withGraph ? &graph : nullptr; }
    SpeedLaneDisplay *speedLaneView() const override { return withGraph ? &lane : nullptr; }

    mutable VideoView front;
    mutable VideoView rear;
    mutable GSensorGraph graph;
    mutable SpeedLane lane;
    bool withGraph = true;
};

// The service's timers need an application and its event loop.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "playback_service_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool spinUntil(const std::function<bool()> &condition, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline void spinFor(int milliseconds)
{
    spinUntil([] { return false; }, milliseconds);
}

// No sound device: OpenAL Soft is pointed at a driver that does not exist, so sound buffers are
// taken and dropped.
inline bool silenceSound()
{
    static QTemporaryDir dir;
    QFile conf(dir.filePath("alsoft.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("[general]\ndrivers=nonexistent\n");
    conf.close();
    qputenv("ALSOFT_CONF", QFile::encodeName(conf.fileName()));
    return true;
}

}  // namespace fakes
