/*
 * Turns GPS samples into the figures the speed lane draws. Both constructors fill three lists side
 * by side, index i of each belonging to sample i: its speed in knots, its place and whether a line
 * joins it to the one before. Speeds stay in knots and are converted when a caller names a unit,
 * so a change of unit needs no new profile. A sample without a fix keeps its entry as NaN, which
 * code reading _knots must allow for. speedColourName needs no profile.
 */
#include "SpeedProfile.h"

#include "SpeedUnits.h"

#include <algorithm>

namespace {

constexpr double kScaleStep = 20;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kStandstill{0x2e, 0xb8, 0x2e};
constexpr Rgb kMiddle{0xf2, 0xd2, 0x1b};
constexpr Rgb kFast{0xe0, 0x31, 0x2b};
constexpr double kMiddleKmh = 60;
constexpr double kFastKmh = 120;

Rgb blend(const Rgb &from, const Rgb &to, double t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

}  // namespace

SpeedProfile::SpeedProfile(const std::optional<QList<UserDataPtr>> &samples)
{
    if (!samples)
        return;
    const int n = samples->size();
    _knots.reserve(n);
    for (int i = 0; i < n; ++i) {
        _knots.append(knotsOf(samples->at(i)));
        // With four samples the places are 0.125, 0.375, 0.625 and 0.875.
        _places.append((i + 0.5) / n);
        _joined.append(i > 0);
    }
}

SpeedProfile::SpeedProfile(const TelemetryTrack &track)
{
    _knots.reserve(track.size());
    for (const PlacedSample &placed : track) {
        _knots.append(knotsOf(placed.sample));
        _places.append(placed.place);
        _joined.append(placed.joined);
    }
}

double SpeedProfile::knotsOf(const UserDataPtr &sample)
{
    const bool valid = sample && sample->gpsValid() == QLatin1String("A") && std::isfinite(sample->gpsSpeed);
    return valid ? std::max(0.0, sample->gpsSpeed) : std::numeric_limits<double>::quiet_NaN();
}

bool SpeedProfile::hasGps() const
{
    return std::any_of(_knots.cbegin(), _knots.cend(), [](double knots) { return !std::isnan(knots); });
}

QVector<double> SpeedProfile::speeds(SpeedUnit unit) const
{
    QVector<double> shown;
    shown.reserve(_knots.size());
    for (double knots : _knots)
        shown.append(fromKnots(knots, unit));
    return shown;
}

double SpeedProfile::scaleTop(SpeedUnit unit) const
{
    double fastest = 0;
    for (double knots : _knots) {
        if (!std::isnan(knots))
            fastest = std::max(fastest, fromKnots(knots, unit));
    }
    // Rounds up to a multiple of 20: 47 gives 60, 40 stays 40, and no speed at all gives 20.
    return std::max(kScaleStep, std::ceil(fastest / kScaleStep) * kScaleStep);
}

double SpeedProfile::fromKnots(double knots, SpeedUnit unit)
{
    return knots * (unit == SpeedUnit::mph ? kKnotsToMilesPerHour : kKnotsToKilometresPerHour);
}

QString SpeedProfile::unitName(SpeedUnit unit)
{
    return unit == SpeedUnit::mph ? QStringLiteral("mph") : QStringLiteral("km/h");
}

bool SpeedProfile::operator==(const SpeedProfile &other) const
{
    if (_knots.size() != other._knots.size() || _places != other._places || _joined != other._joined)
        return false;
    // NaN is unequal to itself, so comparing _knots with == would call two profiles with the same
    // gaps different.
    for (int i = 0; i < _knots.size(); ++i) {
        const double a = _knots[i];
        const double b = other._knots[i];
        if (!(a == b || (std::isnan(a) && std::isnan(b))))
            return false;
    }
    return true;
}

QString speedColourName(double knots)
{
    // A speed that is not finite gets the standstill green; 90 km/h lies halfway from yellow to
    // red.
    const double kmh = std::isfinite(knots) ? std::max(0.0, knots * kKnotsToKilometresPerHour) : 0;
    const Rgb colour = kmh <= kMiddleKmh ? blend(kStandstill, kMiddle, kmh / kMiddleKmh)
                                         : blend(kMiddle, kFast, std::min(1.0, (kmh - kMiddleKmh) / (kFastKmh - kMiddleKmh)));
    return QString::asprintf("#%02x%02x%02x", int(std::lround(colour.r)), int(std::lround(colour.g)),
                             int(std::lround(colour.b)));
}
