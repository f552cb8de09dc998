/*
 * Reads the map preferences, with defaults for what is unset, hands them to QML, and checks
 * whether the tile server can be reached. TileServerCheck::start sends one HEAD request and
 * returns before the result is known. The finished handler then either clears the notice, which
 * ends the checking, or emits a reason and arms a timer that calls start again.
 */
#include "MapTiles.h"

#include "AppDelegate.h"
#include "MapViewController.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlContext>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcTiles, "tandem.map")

// How long the tile server may take to answer, and how soon it is asked again after it did not.
constexpr int kTileCheckTimeoutMs = 10000;
constexpr int kTileRetryMs = 20000;

QString preference(const char *key, const char *fallback)
{
    // A key stored with an empty value counts as unset: both read as an empty string, and the
    // fallback is used.
    const QString value = QSettings(kPreferencesName, kPreferencesName).value(key).toString();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

}  // namespace

QString mapPluginName()
{
    return preference(kMapPluginKey, kDefaultMapPlugin);
}

QString mapTileHost()
{
    return preference(kMapTileHostKey, kDefaultMapTileHost);
}

QString mapUserAgent()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("Tandem/%1 (dash camera recording viewer)")
        .arg(version.isEmpty() ? QStringLiteral("0.1") : version);
}

void setMapContext(QQmlContext *context)
{
    context->setContextProperty(QStringLiteral("mapPluginName"), mapPluginName());
    context->setContextProperty(QStringLiteral("mapUserAgent"), mapUserAgent());
    context->setContextProperty(QStringLiteral("mapTileHost"), mapTileHost());
}

TileServerCheck::TileServerCheck(QObject *parent)
    : QObject(parent)
{
}

void TileServerCheck::start()
{
    if (mapPluginName() != QLatin1String(kDefaultMapPlugin))
        return;
    // Made on the first call and reused on retries, so the timeout signal is connected once
    // however often start runs.
    if (!_network) {
        _network = new QNetworkAccessManager(this);
        _retry = new QTimer(this);
        _retry->setSingleShot(true);
        _retry->setInterval(kTileRetryMs);
        connect(_retry, &QTimer::timeout, this, &TileServerCheck::start);
    }
    QNetworkRequest request {QUrl(mapTileHost())};
    request.setHeader(QNetworkRequest::UserAgentHeader, mapUserAgent());
    // A silent server ends the request as an error after 10 s; with the 20 s wait that follows, it
    // is asked about every 30 s.
    request.setTransferTimeout(kTileCheckTimeoutMs);
    QNetworkReply *reply = _network->head(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The handler still reads reply below; deleteLater keeps it alive until control is back in
        // the event loop.
        reply->deleteLater();
        // Any answer from the server, even a refusal of this one request, means tiles can come.
        const bool answered = reply->error() == QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (answered) {
            emit noticeChanged(QString());
            return;
        }
        qCInfo(lcTiles).noquote() << "tile server" << reply->url().toString() << "not reached:" << reply->errorString();
        emit noticeChanged(tr("No map: the map server cannot be reached (%1). Check the network connection.")
                               .arg(reply->errorString()));
        _retry->start();
    });
}
