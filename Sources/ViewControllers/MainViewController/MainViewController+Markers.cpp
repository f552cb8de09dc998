/*
 * Turns the markers found in the telemetry, the media list and the clock spans into coloured,
 * labelled ticks on the seek bar. The found markers are also kept in seconds in _seekBarMarkers,
 * which the previous and next actions search from the current position.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include <cmath>

namespace {

QColor markerColour(SeekMarker::Kind kind)
{
    switch (kind) {
    case SeekMarker::Kind::event:
        return QColor(255, 255, 255);
    case SeekMarker::Kind::jolt:
        return QColor(255, 214, 0);
    case SeekMarker::Kind::hardBraking:
        return QColor(200, 0, 40);
    }
    // Reached only by a value outside the listed kinds; the switch has no default, so compilers
    // can warn when a new kind is left out.
    return Qt::white;
}

}

void MainViewController::showSeekBarMarkers()
{
    PlaybackService &service = playbackService();
    _seekBarMarkers = findSeekMarkers(service.telemetryMarkers(), _mediaList.mediaList(), service.clockSpans());
    QList<SeekBar::Marker> shown;
    for (const SeekMarker &marker : qAsConst(_seekBarMarkers)) {
        const QString at = timeString(marker.seconds);
        // One decimal: 0.46 shows as "0.5".
        const QString g = QString::number(marker.g, 'f', 1);
        QString text;
        switch (marker.kind) {
        case SeekMarker::Kind::event:
            text = tr("Event recording at %1").arg(at);
            break;
        case SeekMarker::Kind::jolt:
            text = tr("Jolt %1 g at %2").arg(g, at);
            break;
        case SeekMarker::Kind::hardBraking:
            text = tr("Hard braking %1 g at %2").arg(g, at);
            break;
        }
        // The bar counts in whole steps. If a second had 10 steps, a marker at 12.34 s would land
        // on 123.
        shown.append({int(std::lround(marker.seconds * kSeekSliderSteps)), markerColour(marker.kind), text});
    }
    ui->seekSlider->setMarkers(shown);
}

void MainViewController::clearSeekBarMarkers()
{
    // Both copies go together; otherwise the buttons would still jump to markers no longer drawn.
    _seekBarMarkers.clear();
    ui->seekSlider->setMarkers({});
}

void MainViewController::onPreviousMarker()
{
    const double position = playbackService().getplaybackManager()->getPosition();
    // With no marker to go to, the position stays as it is.
    if (const std::optional<double> marker = previousMarker(_seekBarMarkers, position))
        playbackService().setPosition(*marker);
}

void MainViewController::onNextMarker()
{
    const double position = playbackService().getplaybackManager()->getPosition();
    if (const std::optional<double> marker = nextMarker(_seekBarMarkers, position))
        playbackService().setPosition(*marker);
}
