/*
 * Shows what playback reports in the window's read-outs: seek bar, time fields, speed, G-sensor
 * and GPS labels, and returns them to rest when nothing plays. Progress and G-sensor reports pass
 * through onMainThread before they touch a widget; the GPS functions touch widgets directly, so
 * they have to run on the main thread. The last speed, in knots, and whether there is a fix are
 * kept between reports, so updateSpeedLabel can redraw after a change of unit without a new GPS
 * report.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "MapViewController.h"
#include "SpeedLaneView.h"

#include <QIcon>
#include <QLocale>
#include <QPixmap>

#include <cmath>
#include <limits>

// Fractions are cut, not rounded, and minutes do not roll over into hours: 125.9 s gives 02:05 and
// 3725 s gives 62:05.
QString MainViewController::timeString(double seconds)
{
    // A time past what a 64-bit count of seconds holds (or not a number at all) has no digits.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        return QStringLiteral("--:--");
    const auto t = static_cast<long long>(std::trunc(seconds));
    return QString::asprintf("%02lld:%02lld", t / 60, t % 60);
}

QString MainViewController::speedString(double knots, SpeedUnit unit)
{
    // Factors from knots: 50 knots is 57.5 mph, shown as 58, or 92.6 km/h, shown as 93.
    const double factor = unit == SpeedUnit::mph ? 1.15078 : 1.852;
    return QString::asprintf("%.0f", knots * factor);
}

void MainViewController::progressWithMin(double min, double max)
{
    onMainThread([this, min, max] {
        // The slider counts whole steps, kSeekSliderSteps to a second; onMainSlider divides by the
        // same constant to get back to seconds, so the two must agree.
        ui->seekSlider->setRange(int(std::lround(min * kSeekSliderSteps)), int(std::lround(max * kSeekSliderSteps)));
        ui->totalTimeTextField->setText(timeString(max));
    });
}

void MainViewController::progressWithCurrent(double current)
{
    onMainThread([this, current] {
        // While the user drags the knob it stays where the hand puts it.
        if (!ui->seekSlider->isSliderDown())
            ui->seekSlider->setValue(int(std::lround(current * kSeekSliderSteps)));
        // The time goes on with playback even while the knob is held.
        ui->timeTextField->setText(timeString(current));
        followPlayingRecording();
    });
}

namespace {

// The service writes a G-sensor value with a point; it is shown with the language's own decimal
// sign and as many decimals.
QString localNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return text;
    const int point = text.indexOf(QLatin1Char('.'));
    // The decimals are the characters after the point: for "-0.123" that is 6 - 2 - 1 = 3; without
    // a point there are none.
    return QLocale().toString(value, 'f', point < 0 ? 0 : int(text.size()) - point - 1);
}

}  // namespace

void MainViewController::gsenserWithX(const QString &x, const QString &y, const QString &z, double)
{
    onMainThread([this, x, y, z] {
        ui->gSensorXLabel->setText(QStringLiteral("X:") + localNumber(x));
        ui->gSensorYLabel->setText(QStringLiteral("Y:") + localNumber(y));
        ui->gSensorZLabel->setText(QStringLiteral("Z:") + localNumber(z));
    });
}

void MainViewController::gpsWithTimestamp(const QDateTime &timestamp, double speed, const GpsCoordinate &location,
                                          const QString &latitude, const QString &longitude)
{
    // Speed and fix are set before updateSpeedLabel, which reads both.
    _currentSpeed = speed;
    _hasFix = true;
    updateSpeedLabel();
    ui->gpsImageView->setPixmap(QPixmap(QStringLiteral(":/images/gps_icon_gps_on.png")));
    ui->gpsLatitudeLabel->setText(latitude);
    ui->gpsLongitudeLabel->setText(longitude);
    showGpsOnMap(timestamp, speed, location, latitude, longitude);
}

void MainViewController::gpsWithoutFix()
{
    _currentSpeed = 0;
    _hasFix = false;
    updateSpeedLabel();
    ui->gpsImageView->setPixmap(QPixmap(QStringLiteral(":/images/gps_icon_gps_off.png")));
    ui->gpsLatitudeLabel->setText(tr("No fix"));
    ui->gpsLongitudeLabel->clear();
    if (_mapViewController)
        _mapViewController->showNoFix();
}

void MainViewController::updateSpeedLabel()
{
    const SpeedUnit unit = playbackService().speedUnit();
    // Without a fix no speed is known: a dash, not a speed of 0.
    ui->speedLabel->setText(_hasFix ? speedString(_currentSpeed, unit) : QStringLiteral("--"));
    ui->speedLaneView->setSpeedUnit(unit);
    ui->speedUnit->setIcon(QIcon(unit == SpeedUnit::mph ? QStringLiteral(":/images/gps_icon_speed_unit_mph.png")
                                                        : QStringLiteral(":/images/gps_icon_speed_unit_kmh.png")));
}

void MainViewController::setSpeed()
{
    updateSpeedLabel();
}

void MainViewController::onSpeedUnit()
{
    PlaybackService &service = playbackService();
    // The service holds the unit; savePreferences takes it from there to store it.
    service.setSpeedUnit(service.speedUnit() == SpeedUnit::mph ? SpeedUnit::kmh : SpeedUnit::mph);
    updateSpeedLabel();
    refreshMapSpeed();
}

// stopPlayback calls this at once and again after the stop, so running it twice has to give the
// same result.
void MainViewController::resetDisplay()
{
    ui->filenameTextField->clear();
    resetTimeDisplay();
    resetGPSDisplay();
    activateIndicatorWithIsOn(false);
    clearMap();
}

void MainViewController::resetTimeDisplay()
{
    ui->timeTextField->setText(QStringLiteral("00:00"));
    ui->totalTimeTextField->setText(QStringLiteral("00:00"));
    // The range stays as it was until progressWithMin sets another.
    ui->seekSlider->setValue(0);
}

void MainViewController::resetGPSDisplay()
{
    ui->gpsImageView->setPixmap(QPixmap(QStringLiteral(":/images/gps_icon_gps_off.png")));
    ui->speedLabel->clear();
    ui->gpsLatitudeLabel->clear();
    ui->gpsLongitudeLabel->clear();
    _currentSpeed = 0;
    // Nothing plays: the read-out is at rest, showing 0.
    _hasFix = true;
    updateSpeedLabel();
}
