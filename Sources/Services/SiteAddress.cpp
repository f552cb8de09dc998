/*
 * Reads the preference afresh on each call and passes on an address that parses strictly, names a
 * host and is http or https.
 */
#include "SiteAddress.h"

#include <QSettings>

QUrl siteAddress()
{
    const QSettings preferences(QStringLiteral("Tandem"), QStringLiteral("Tandem"));
    const QUrl url(preferences.value(QLatin1String(kSiteAddressKey)).toString().trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}
