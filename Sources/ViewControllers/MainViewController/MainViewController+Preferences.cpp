#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "AppDelegate.h"

#include <QCoreApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>

void MainViewController::restorePreferences()
{
    // A quit that closes no window (a change of language) keeps the size and place too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainViewController::savePreferences, Qt::UniqueConnection);
    const QSettings preferences(kPreferencesName, kPreferencesName);
    if (preferences.value(kGroupByTripKey, false).toBool())
        setGroupedByTrip(true);
    // The unit of the read-outs, the map and an export's burned-in speed.
    const QString unit = preferences.value(kSpeedUnitKey).toString();
    // Until the user picks one, the unit of the roads the language's country has: km/h in
    // France and Korea, mph in the United States and Britain.
    const bool mph = unit == QLatin1String("mph")
        || (unit != QLatin1String("km/h") && QLocale().measurementSystem() != QLocale::MetricSystem);
    playbackService().setSpeedUnit(mph ? SpeedUnit::mph : SpeedUnit::kmh);
    updateSpeedLabel();
    const QByteArray geometry = preferences.value(kGeometryKey).toByteArray();
    // restoreGeometry keeps the window on a screen that is there now, and at most its size.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // The first start: a comfortable size, within the screen's free area and its title bar.
        if (const QScreen *place = screen()) {
            const QSize room = place->availableGeometry().size() - QSize(16, 48);
            resize(kFirstSize.boundedTo(room).expandedTo(minimumSizeHint()));
        }
        return;
    }
    // A window closed in full screen comes back as it was before it.
    if (windowState() & Qt::WindowFullScreen)
        setWindowState(windowState() & ~Qt::WindowFullScreen);
}

void MainViewController::savePreferences()
{
    QSettings preferences(kPreferencesName, kPreferencesName);
    preferences.setValue(kGeometryKey, saveGeometry());
    preferences.setValue(kSpeedUnitKey,
                         playbackService().speedUnit() == SpeedUnit::mph ? QStringLiteral("mph") : QStringLiteral("km/h"));
}
