#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QQmlContext;
class QTimer;

// Where the maps of every window come from, read from the preferences: the Qt Location plugin,
// the tile server of the "osm" plugin, and the name the program gives itself to that server.
QString mapPluginName();
QString mapTileHost();
QString mapUserAgent();
// Gives a map's QML the three above as mapPluginName, mapTileHost and mapUserAgent.
void setMapContext(QQmlContext *context);

// Asks the tile server whether it answers, and says why a map stays blank when it does not:
// again every 20 s until it answers, which clears what it said. Only the "osm" plugin is asked;
// another plugin serves its tiles its own way.
class TileServerCheck : public QObject
{
    Q_OBJECT
public:
    explicit TileServerCheck(QObject *parent = nullptr);

    void start();

signals:
    // Why the map shows no tiles; empty once the server answers.
    void noticeChanged(const QString &notice);

private:
    QNetworkAccessManager *_network = nullptr;
    QTimer *_retry = nullptr;
};
