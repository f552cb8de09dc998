#include "AppDelegate.h"

#include "ResourceLoader.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

namespace {

const QStringList kLanguages {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("ko")};

// "fr-CA" and "fr_CA" name French; anything not translated falls back to English.
QString supportedLanguage(const QString &code)
{
    const QString base = code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    return kLanguages.contains(base) ? base : QString();
}

}

AppDelegate::AppDelegate(QApplication &app)
    : QObject(&app)
{
    app.setOrganizationName(QString::fromLatin1(kPreferencesName));
    app.setApplicationName(QString::fromLatin1(kPreferencesName));
    app.setQuitOnLastWindowClosed(true);
    loadResources();
    installTranslation(app);
}

QString AppDelegate::preferredLanguage()
{
    const QSettings preferences(kPreferencesName, kPreferencesName);
    const QStringList stored = preferences.value(kLanguagesKey).toStringList();
    if (!stored.isEmpty()) {
        const QString language = supportedLanguage(stored.first());
        return language.isEmpty() ? QStringLiteral("en") : language;
    }
    for (const QString &code : QLocale::system().uiLanguages()) {
        const QString language = supportedLanguage(code);
        if (!language.isEmpty())
            return language;
    }
    return QStringLiteral("en");
}

QString AppDelegate::installTranslation(QApplication &app)
{
    loadResources();
    const QString language = preferredLanguage();
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/translations/%1.qm").arg(language))) {
        delete translator;
        return QString();
    }
    app.installTranslator(translator);
    return language;
}
