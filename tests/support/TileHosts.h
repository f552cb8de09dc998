#pragma once

#include "AppDelegate.h"
#include "MapViewController.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

// Map preferences for the tests of what the map says when it gets no tiles.
namespace tilehosts {

// The map plugin that fetches tiles, pointed at a local port nothing listens on.
inline bool preferUnreachableHost()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return false;
    const quint16 nobody = closed.serverPort();
    closed.close();
    QSettings preferences(kPreferencesName, kPreferencesName);
    preferences.setValue(kMapPluginKey, QStringLiteral("osm"));
    preferences.setValue(kMapTileHostKey, QStringLiteral("http://127.0.0.1:%1/").arg(nobody));
    return true;
}

}  // namespace tilehosts
