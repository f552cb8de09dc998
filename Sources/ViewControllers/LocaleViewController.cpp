/*
 * Translates between pop-up positions and a stored list of language codes, of which only the first
 * entry counts. The constructor preselects the stored language; onSelect reads the list again and
 * either closes the dialog or stores a one-entry list and ends the event loop.
 */
#include "LocaleViewController.h"

#include "ui_LocaleViewController.h"

#include "AppDelegate.h"
#include "AppKitExtensions.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

LocaleViewController::LocaleViewController(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LocaleViewController>())
{
    ui->setupUi(this);
    ui->message->setText(localized("Language Changed"));
    viewDidLoad();
}

LocaleViewController::~LocaleViewController() = default;

QString LocaleViewController::languageCode(int item)
{
    switch (item) {
    case 1:
        return QStringLiteral("fr");
    case 2:
        return QStringLiteral("ko");
    default:
        return QStringLiteral("en");
    }
}

void LocaleViewController::viewDidLoad()
{
    const QSettings preferences(kPreferencesName, kPreferencesName);
    const QStringList languages = preferences.value(kLanguagesKey).toStringList();
    // With nothing stored, the pop-up keeps the item its form selected.
    if (languages.isEmpty())
        return;
    const QString &first = languages.first();
    // The reverse of languageCode, so the two must change together. The match is exact: "ko" gives
    // 2, while "fr-CA" gives 0.
    ui->popUpButton->setCurrentIndex(first == QLatin1String("fr") ? 1 : first == QLatin1String("ko") ? 2 : 0);
}

void LocaleViewController::onSelect()
{
    const QString code = languageCode(ui->popUpButton->currentIndex());
    QSettings preferences(kPreferencesName, kPreferencesName);
    const QStringList languages = preferences.value(kLanguagesKey).toStringList();
    // An empty list counts as a change, so even "en" is then written.
    if (!languages.isEmpty() && languages.first() == code) {
        accept();
        return;
    }
    // Whether the write succeeded or not, the application quits all the same.
    preferences.setValue(kLanguagesKey, QStringList {code});
    preferences.sync();
    // The dialog stays open: the event loop ends and the process leaves with status 0.
    QCoreApplication::exit(0);
}

void LocaleViewController::onCancel()
{
    reject();
}
