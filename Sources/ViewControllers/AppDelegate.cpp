#include "AppDelegate.h"

#include "ResourceLoader.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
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

// The translators installed last, replaced by the next installTranslation.
QPointer<QTranslator> installedOwn;
QPointer<QTranslator> installedQt;

void removeInstalled(QApplication &app)
{
    for (QPointer<QTranslator> *installed : {&installedOwn, &installedQt}) {
        if (*installed) {
            app.removeTranslator(*installed);
            delete installed->data();
        }
    }
}

// The locale dates and numbers are written in: the system's own when it speaks the language,
// which keeps its region, else the language's main one.
QLocale localeFor(const QString &language)
{
    const QLocale wanted(language);
    const QLocale system = QLocale::system();
    return system.language() == wanted.language() ? system : wanted;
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
    removeInstalled(app);
    const QString language = preferredLanguage();
    QLocale::setDefault(localeFor(language));

    // Qt's own dialogs and widgets (file dialogs, message boxes, the date picker) speak the
    // language too; without the system's Qt translations they stay English.
    auto *qtTranslator = new QTranslator(&app);
    if (language != QLatin1String("en")
        && qtTranslator->load(QStringLiteral("qt_") + language, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(qtTranslator);
        installedQt = qtTranslator;
    } else {
        delete qtTranslator;
    }

    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/translations/%1.qm").arg(language))) {
        delete translator;
        return QString();
    }
    app.installTranslator(translator);
    installedOwn = translator;
    return language;
}
