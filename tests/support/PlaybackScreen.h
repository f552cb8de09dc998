#pragma once

// The playback service's window reduced to its views, for tests that play the sample card with
// the real views on screen: two OpenGL video views and the G-sensor graph in a plain widget.

#include "GSensorView.h"
#include "PlaybackServiceFakes.h"
#include "VideoOpenGLView.h"

#include <QBoxLayout>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <string>

namespace onscreen {

// Every picture of the sample card.
constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;

inline bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The sample card paints each channel's text on a plain background: dark blue for the front,
// dark red for the rear. The middle of the left and right edges shows it however the picture
// is flipped.
enum class Shown { front, rear, logo, other };

inline Shown whatIsShown(const QImage &image)
{
    if (image.isNull())
        return Shown::other;
    const int y = image.height() / 2;
    const QRgb left = image.pixel(image.width() * 3 / 100, y);
    const QRgb right = image.pixel(image.width() * 97 / 100, y);
    const QRgb logo = qRgb(28, 28, 28);
    if (near(left, logo, 2) && near(right, logo, 2))
        return Shown::logo;
    const QRgb front = qRgb(0x1a, 0x3a, 0x6e);
    const QRgb rear = qRgb(0x6e, 0x1a, 0x1a);
    if (near(left, front, 20) && near(right, front, 20))
        return Shown::front;
    if (near(left, rear, 20) && near(right, rear, 20))
        return Shown::rear;
    return Shown::other;
}

inline std::string edges(const QImage &image)
{
    if (image.isNull())
        return "no picture";
    const int y = image.height() / 2;
    std::string text;
    for (QRgb pixel : {image.pixel(image.width() * 3 / 100, y), image.pixel(image.width() * 97 / 100, y)})
        text += " (" + std::to_string(qRed(pixel)) + "," + std::to_string(qGreen(pixel)) + "," + std::to_string(qBlue(pixel)) + ")";
    return text;
}

// Stands between the service and a real view: counts what reaches the view and checks that it
// was meant for it and still claimed, then passes everything on unchanged.
class Tally : public VideoDisplay {
public:
    Tally(VideoOpenGLView &view, int channel) : _view(view), _channel(channel) {}

    void enableDisplay() override { _view.enableDisplay(); }
    void disableDisplay() override { _view.disableDisplay(); }

    void drawVideo(_DEC_INFO *info) override
    {
        drawn.fetch_add(1, std::memory_order_relaxed);
        if (info->nChannel != _channel || info->nWidth != kPictureWidth || info->nHeight != kPictureHeight)
            ++strays;
        // The claim handed over with the picture is what keeps the decoder from refilling it.
        if (info->bSet <= 0)
            ++unclaimed;
        _view.drawVideo(info);
    }

    std::atomic<int> drawn{0};
    std::atomic<int> strays{0};
    std::atomic<int> unclaimed{0};

private:
    VideoOpenGLView &_view;
    const int _channel;
};

// The window as the service sees it, with the views in a plain widget on screen. Reports may
// come from the stopping thread and the end of a recording from the play thread.
class Screen : public fakes::Reports {
public:
    Screen()
    {
        auto *videos = new QHBoxLayout;
        videos->addWidget(&front);
        videos->addWidget(&rear);
        auto *column = new QVBoxLayout(&window);
        column->addLayout(videos);
        column->addWidget(&graph);
        front.setFixedSize(480, 270);
        rear.setFixedSize(480, 270);
        graph.setFixedSize(GSensorView::kWidth, GSensorView::kHeight);
        front.loadLogo(true);
        rear.loadLogo(false);
    }

    QList<VideoDisplay *> videoViews() const override { return {&frontTally, &rearTally}; }
    GSensorDisplay *gSensorView() const override { return &graph; }

    ViewerStatus status() const
    {
        return read<ViewerStatus>([this] { return statuses.empty() ? ViewerStatus::load : statuses.back(); });
    }

    double rangeMax() const
    {
        return read<double>([this] { return Reports::rangeMax; });
    }

    QString gsensorX() const
    {
        return read<QString>([this] { return gsensor.empty() ? QString() : gsensor.back().x; });
    }

    int gsensorReports() const
    {
        return read<int>([this] { return int(gsensor.size()); });
    }

    int gpsReports() const
    {
        return read<int>([this] { return int(gps.size()); });
    }

    QWidget window;
    mutable VideoOpenGLView front;
    mutable VideoOpenGLView rear;
    mutable GSensorView graph;
    mutable Tally frontTally{front, 0};
    mutable Tally rearTally{rear, 1};
};

}  // namespace onscreen
