// Plays a front/rear pair through the playback service into the real video views in a window,
// sized as the main window sizes them, and checks how far apart the two pictures are: every
// interval (50 ms by default) it grabs both views on the main thread, reads the frame number
// strip that tools/make-sample-card draws on every picture, and keeps the front/rear difference.
// Prints one JSON report: the samples, the largest and median difference, the share within one
// frame, each view's distance behind the playback position, the pictures dropped as late per channel and
// the CPU time.
//
// Usage: window_sync_harness [--seconds S] [--interval MS] FRONT_FILE
#include "FrameStrip.h"
#include "bench_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

using namespace benchwindow;

namespace {

// The sample card's recordings are 30 frames a second.
constexpr double kFrameMs = 1000.0 / 30;
// One frame apart still counts as in step; 33.3 ms rounds up to this.
constexpr double kInStepMs = 34;

struct Sample {
    double atSeconds = 0;  // wall time since play was asked
    double positionSeconds = 0;  // the playback position, read just after the grabs
    int front = -1;
    int rear = -1;
    // The frame number of the picture waiting at the head of each channel's decoded queue, -1
    // when the queue was empty (its decoder behind).
    int frontQueued = -1;
    int rearQueued = -1;
    double grabMs = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int frameOf(double seconds)
{
    return int(std::lround(seconds * 1000 / kFrameMs));
}

double round2(double value)
{
    return std::round(value * 100) / 100;
}

QJsonObject medianAndMax(const std::vector<double> &values)
{
    return {{"median", round2(median(values))},
            {"max", round2(values.empty() ? 0 : *std::max_element(values.begin(), values.end()))}};
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double limit = 0;
    int intervalMs = 50;
    while (args.size() >= 2 && args[0].startsWith("--")) {
        if (args[0] == "--seconds")
            limit = args[1].toDouble();
        else if (args[0] == "--interval")
            intervalMs = std::max(1, args[1].toInt());
        else
            break;
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: window_sync_harness [--seconds S] [--interval MS] FRONT_FILE\n");
        return 2;
    }

    // The rear view at the size the main window gives it beside the 608x342 front view.
    BenchWindow window(QSize(360, 203));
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
    service.waitUntilIdle();
    PlaybackManager *manager = service.getplaybackManager();
    if (manager->decoderCount() < 2 || service.playStatus() != PlayStatus::play) {
        std::fprintf(stderr, "window_sync_harness: %s did not start playing as a front/rear pair\n",
                     qPrintable(args[0]));
        return 1;
    }
    const double length = manager->playLength();
    // Even a machine too busy to keep up ends a 60 s recording well within this.
    const double giveUp = 4 * length + 30;

    std::vector<Sample> samples;
    samples.reserve(size_t(std::max(1.0, (limit > 0 ? limit : length) * 1000 / intervalMs * 2)));
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double now = wallSeconds() - wall0;
        if (window.ended || (limit > 0 && now >= limit) || now >= giveUp) {
            app.quit();
            return;
        }
        // Back to back, and nothing reaches a view between the two: pictures are routed to the
        // views by a timer on this same thread. A grab first paints a picture that is waiting
        // for the render timer, so each grab holds the newest picture its view was given.
        const double before = wallSeconds();
        const QImage front = window.front.grabFramebuffer();
        const QImage rear = window.rear.grabFramebuffer();
        Sample sample;
        sample.grabMs = (wallSeconds() - before) * 1000;
        sample.positionSeconds = manager->getPosition();
        sample.atSeconds = now;
        sample.front = frameStripNumber(front);
        sample.rear = frameStripNumber(rear);
        manager->readCurrentVideo(0, [&](const _DEC_INFO &info) { sample.frontQueued = frameOf(info.dpts); });
        manager->readCurrentVideo(1, [&](const _DEC_INFO &info) { sample.rearQueued = frameOf(info.dpts); });
        samples.push_back(sample);
    });
    sampler.start(intervalMs);
    app.exec();
    sampler.stop();

    const double wall = wallSeconds() - wall0;
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double mainThread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    const QJsonObject threads = threadCpu();
    const double position = manager->getPosition();
    // Read before the stop: the counts belong to the open recording.
    const qint64 droppedFront = manager->droppedFrames(0);
    const qint64 droppedRear = manager->droppedFrames(1);
    service.stopWithIsForce(true);
    service.waitUntilIdle();

    std::vector<double> absDiffMs;
    std::vector<double> signedDiffMs;
    std::vector<double> frontBehindMs;
    std::vector<double> rearBehindMs;
    std::vector<double> grabMs;
    std::map<int, int> byFrames;
    int unreadableFront = 0;
    int unreadableRear = 0;
    int unreadableAfterStart = 0;
    int frontQueueEmpty = 0;
    int rearQueueEmpty = 0;
    int outOfStep = 0;
    int frontBehind = 0;
    int behindQueueEmpty = 0;
    int inStep = 0;
    const Sample *worst = nullptr;
    double firstReadable = -1;
    for (const Sample &sample : samples) {
        grabMs.push_back(sample.grabMs);
        frontQueueEmpty += sample.frontQueued < 0;
        rearQueueEmpty += sample.rearQueued < 0;
        const double positionFrame = sample.positionSeconds * 1000 / kFrameMs;
        if (sample.front < 0)
            ++unreadableFront;
        else
            frontBehindMs.push_back((positionFrame - sample.front) * kFrameMs);
        if (sample.rear < 0)
            ++unreadableRear;
        else
            rearBehindMs.push_back((positionFrame - sample.rear) * kFrameMs);
        if (sample.front < 0 || sample.rear < 0) {
            // Before the first pictures the views show the logo; later it would hide a sample.
            if (firstReadable >= 0)
                ++unreadableAfterStart;
            continue;
        }
        if (firstReadable < 0)
            firstReadable = sample.atSeconds;
        const int frames = sample.front - sample.rear;
        const double ms = std::abs(frames) * kFrameMs;
        absDiffMs.push_back(ms);
        signedDiffMs.push_back(frames * kFrameMs);
        ++byFrames[frames];
        if (ms <= kInStepMs) {
            ++inStep;
        } else {
            // Whether the channel that is behind had nothing decoded waiting tells a decoder that
            // fell behind from a picture that was ready but not yet handed over or shown.
            ++outOfStep;
            frontBehind += frames < 0;
            behindQueueEmpty += (frames < 0 ? sample.frontQueued : sample.rearQueued) < 0;
        }
        if (!worst || std::abs(frames) > std::abs(worst->front - worst->rear))
            worst = &sample;
    }
    QJsonObject histogram;
    for (const auto &[frames, count] : byFrames)
        histogram.insert(QString::number(frames), count);
    const int readable = int(absDiffMs.size());

    QJsonObject report{
        {"file", args[0]},
        {"length", length},
        {"position", round2(position)},
        {"ended", window.ended.load()},
        {"wallSeconds", round2(wall)},
        {"intervalMs", intervalMs},
        {"samples", int(samples.size())},
        {"readable", readable},
        {"unreadableFront", unreadableFront},
        {"unreadableRear", unreadableRear},
        {"unreadableAfterStart", unreadableAfterStart},
        {"firstReadableAtSeconds", round2(firstReadable)},
        {"maxAbsDiffMs", round2(absDiffMs.empty() ? 0 : *std::max_element(absDiffMs.begin(), absDiffMs.end()))},
        {"medianAbsDiffMs", round2(median(absDiffMs))},
        {"withinOneFrameShare", readable ? std::round(double(inStep) / readable * 10000) / 10000 : 0.0},
        {"medianFrontMinusRearMs", round2(median(signedDiffMs))},
        // Front frame number minus rear frame number: how many samples saw each difference.
        {"frontMinusRearFrames", histogram},
        // How far each view's picture is behind the playback position the window shows.
        {"frontBehindPositionMs", medianAndMax(frontBehindMs)},
        {"rearBehindPositionMs", medianAndMax(rearBehindMs)},
        {"outOfStep", QJsonObject{{"samples", outOfStep},
                                  {"frontBehind", frontBehind},
                                  {"rearBehind", outOfStep - frontBehind},
                                  {"behindChannelQueueEmpty", behindQueueEmpty}}},
        // Samples at which a channel had no decoded picture waiting, of all samples.
        {"queueEmptySamples", QJsonObject{{"front", frontQueueEmpty}, {"rear", rearQueueEmpty}}},
        {"droppedFront", droppedFront},
        {"droppedRear", droppedRear},
        {"frontPictures", qint64(window.frontCount.pictures)},
        {"rearPictures", qint64(window.rearCount.pictures)},
        {"grabMs", medianAndMax(grabMs)},
        {"processCpuSeconds", round2(process)},
        {"mainThreadCpuSeconds", round2(mainThread)},
        {"threadCpuSeconds", threads},
    };
    if (worst)
        report.insert("worst", QJsonObject{{"atSeconds", round2(worst->atSeconds)},
                                           {"positionSeconds", round2(worst->positionSeconds)},
                                           {"front", worst->front},
                                           {"rear", worst->rear}});
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
