/*
 * Drives the language, disk selection and info dialogs, and the translation loading behind them,
 * by clicking their buttons and comparing what is stored, signalled or shown. The language tests
 * share one preferences file, moved to a temporary folder before the first test and emptied before
 * each one, and the disk tests share a static list of volumes that is emptied at the same time.
 * What a test stores or offers must therefore be set before it builds its dialog. Where a choice
 * may quit the application, the test runs the event loop itself and judges by the exit status.
 */
#include "AppDelegate.h"
#include "AppKitExtensions.h"
#include "DiskSelectionViewController.h"
#include "InfoViewController.h"
#include "LocaleViewController.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Runs the event loop until something quits it, or for at most waitMs; returns the exit status,
// or -1 when nothing quit.
int runEventLoop(int waitMs)
{
    // The timer is local, so it dies when the function returns and cannot end a later loop. Its -1
    // stays distinct from the 0 of an ordinary quit.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(waitMs);
    return QCoreApplication::exec();
}

// The mouse events are delivered before this returns, so callers can check the outcome at once. A
// missing button records a failure but returns only from this helper, not from the calling test.
void click(QWidget &dialog, const char *button)
{
    auto *target = dialog.findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(target, button);
    QTest::mouseClick(target, Qt::LeftButton);
}

// Deleting a QTranslator also takes it out of the application. This finds only translators that
// are owned, directly or indirectly, by the application object; one with another owner would stay
// and colour the next test's texts.
void removeTranslators()
{
    qDeleteAll(qApp->findChildren<QTranslator *>());
}

}

// Qt Test runs the private slots in the order of their declaration, and init and cleanup around
// every data row. A slot ending in _data supplies the rows for the slot of the same name without
// that ending.
class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void languageDialogSelectsStoredLanguage_data();
    void languageDialogSelectsStoredLanguage();
    void languageDialogStoresAnotherLanguageAndQuits_data();
    void languageDialogStoresAnotherLanguageAndQuits();
    void languageDialogCancelChangesNothing();
    void translationFollowsStoredLanguage_data();
    void translationFollowsStoredLanguage();
    void appDelegateLoadsTranslationAtStart();
    void diskSelectionListsVolumesByName();
    void diskSelectionHandsOverChosenVolume();
    void diskSelectionCancelHandsOverNothing();
    void diskSelectionWithNothingOfferedOnlyCloses();
    void infoDialogCloses();

private:
    QTemporaryDir _settingsDir;
};

void DialogsTest::initTestCase()
{
    // The user's real preferences are never touched.
    QVERIFY(_settingsDir.isValid());
    // Both formats are redirected, since QSettings keeps a separate path for each; the two-name
    // constructor used here takes the native one.
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    // This check guards init, which clears the preferences: if the redirection had not worked,
    // that would wipe the user's own. When it fails, Qt Test runs none of the tests.
    QVERIFY(QSettings(kPreferencesName, kPreferencesName).fileName().startsWith(_settingsDir.path()));
}

void DialogsTest::init()
{
    // Clearing alone changes only memory; sync writes the empty state to the file, which one test
    // reads directly.
    QSettings preferences(kPreferencesName, kPreferencesName);
    preferences.clear();
    preferences.sync();
    DiskSelectionViewController::setUrls({});
}

void DialogsTest::cleanup()
{
    removeTranslators();
}

void DialogsTest::languageDialogSelectsStoredLanguage_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("item");

    // Items are 0 for English, 1 for French and 2 for Korean. Only the first stored language
    // counts, so fr before en gives 1. The match is exact: fr-CA leaves the form's choice, 0,
    // although the same value does load the French translation further down.
    QTest::newRow("nothing stored keeps the form's choice") << QStringList() << 0;
    QTest::newRow("fr") << QStringList {"fr", "en"} << 1;
    QTest::newRow("ko") << QStringList {"ko"} << 2;
    QTest::newRow("en-US") << QStringList {"en-US"} << 0;
    QTest::newRow("fr-CA is not fr") << QStringList {"fr-CA"} << 0;
}

void DialogsTest::languageDialogSelectsStoredLanguage()
{
    QFETCH(QStringList, stored);
    QFETCH(int, item);

    // An empty row leaves the key absent, which is not the same as storing an empty list.
    if (!stored.isEmpty())
        QSettings(kPreferencesName, kPreferencesName).setValue(kLanguagesKey, stored);
    LocaleViewController dialog;
    auto *popUp = dialog.findChild<QComboBox *>(QStringLiteral("popUpButton"));
    QVERIFY(popUp);
    QCOMPARE(popUp->count(), 3);
    QCOMPARE(popUp->currentIndex(), item);
}

void DialogsTest::languageDialogStoresAnotherLanguageAndQuits_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<QStringList>("storedAfter");

    QTest::newRow("nothing stored, French") << QStringList() << 1 << true << QStringList {"fr"};
    // The choice replaces the whole list rather than moving to its front: en, ko becomes just fr.
    QTest::newRow("English to French") << QStringList {"en", "ko"} << 1 << true
                                       << QStringList {"fr"};
    // The list already stands at item 0 here, so selecting it changes nothing on screen. The
    // dialog still has to store and quit, because en differs from the stored en-US.
    QTest::newRow("en-US to en") << QStringList {"en-US"} << 0 << true << QStringList {"en"};
    QTest::newRow("nothing stored, Korean") << QStringList() << 2 << true << QStringList {"ko"};
    // Choosing the language already in first place leaves the list as it was, second entry
    // included.
    QTest::newRow("Korean kept") << QStringList {"ko", "fr"} << 2 << false
                                 << QStringList {"ko", "fr"};
}

void DialogsTest::languageDialogStoresAnotherLanguageAndQuits()
{
    QFETCH(QStringList, stored);
    QFETCH(int, item);
    QFETCH(bool, quits);
    QFETCH(QStringList, storedAfter);

    if (!stored.isEmpty())
        QSettings(kPreferencesName, kPreferencesName).setValue(kLanguagesKey, stored);
    // A main window stays open, so that closing the sheet does not end the application.
    QWidget mainWindow;
    mainWindow.show();
    LocaleViewController dialog(&mainWindow);
    // open returns at once, unlike exec, so the test can run the loop and see its exit status.
    dialog.open();
    dialog.findChild<QComboBox *>(QStringLiteral("popUpButton"))->setCurrentIndex(item);
    // The click waits for the loop to start, because a quit requested before exec has no effect.
    QTimer::singleShot(0, &dialog, [&dialog] { click(dialog, "selectButton"); });

    // Where a quit is expected, 5000 ms is only an upper limit. Where none is, the full 300 ms
    // pass and the guard gives -1.
    QCOMPARE(runEventLoop(quits ? 5000 : 300), quits ? 0 : -1);
    QCOMPARE(QSettings(kPreferencesName, kPreferencesName).value(kLanguagesKey).toStringList(), storedAfter);
    if (quits) {
        // Written to disk before quitting, and the dialog was not closed first.
        QFile file(QSettings(kPreferencesName, kPreferencesName).fileName());
        // The file is read directly because another QSettings in this process could answer from
        // shared memory before anything reached the disk. A list of one is written as a plain
        // value, so the French rows look for AppleLanguages=fr.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("AppleLanguages=" + storedAfter.first().toLatin1()));
        QVERIFY(dialog.isVisible());
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
}

void DialogsTest::languageDialogCancelChangesNothing()
{
    QWidget mainWindow;
    mainWindow.show();
    LocaleViewController dialog(&mainWindow);
    dialog.open();
    // French is selected first, so that a dialog storing on selection instead of on confirmation
    // would be caught.
    dialog.findChild<QComboBox *>(QStringLiteral("popUpButton"))->setCurrentIndex(1);
    QTimer::singleShot(0, &dialog, [&dialog] { click(dialog, "cancelButton"); });

    QCOMPARE(runEventLoop(300), -1);
    QVERIFY(!dialog.isVisible());
    // Rejected is also the result of a dialog nobody has answered, so the visibility check before
    // it is what shows that it closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!QSettings(kPreferencesName, kPreferencesName).contains(kLanguagesKey));
}

void DialogsTest::translationFollowsStoredLanguage_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("languageChanged");
    QTest::addColumn<QString>("cancel");
    // Qt's own texts, as its file dialogs show them, and a date as the date picker shows it.
    QTest::addColumn<QString>("lookIn");
    QTest::addColumn<QString>("date");

    const QString english = QStringLiteral(
        "Tandem quits when you choose another language and opens in it the next time it starts.");
    const QString french = QStringLiteral("Tandem se ferme quand vous choisissez une autre langue et "
                                          "s’ouvre dans celle-ci au prochain démarrage.");
    // The date is 1 March 2018 in each row, with day and month differing so that their order
    // shows: 01/03/2018 in French, 3/1/18 in English.
    QTest::newRow("fr") << QStringList {"fr"} << "fr" << french << "Annuler" << "Voir dans :" << "01/03/2018";
    QTest::newRow("fr-CA") << QStringList {"fr-CA"} << "fr" << french << "Annuler" << "Voir dans :" << "01/03/2018";
    QTest::newRow("ko") << QStringList {"ko"} << "ko"
                        << "다른 언어를 선택하면 Tandem이 종료되고, 다음에 시작할 때 그 언어로 열립니다." << "취소"
                        << "다음에서 찾기:" << "18. 3. 1.";
    // After Korean, so the Korean texts of Qt must have gone.
    QTest::newRow("en") << QStringList {"en"} << "en" << english << "Cancel" << "Look in:" << "3/1/18";
    // A language without a translation falls back to English, and the returned name says en, not
    // de.
    QTest::newRow("untranslated language") << QStringList {"de"} << "en" << english << "Cancel" << "Look in:" << "3/1/18";
}

void DialogsTest::translationFollowsStoredLanguage()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, loaded);
    QFETCH(QString, languageChanged);
    QFETCH(QString, cancel);
    QFETCH(QString, lookIn);
    QFETCH(QString, date);

    QSettings(kPreferencesName, kPreferencesName).setValue(kLanguagesKey, stored);
    // This comes before the widgets below are built, since they take their texts and date format
    // at construction.
    QCOMPARE(AppDelegate::installTranslation(*qApp), loaded);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    QDateEdit picker(QDate(2018, 3, 1));
    QCOMPARE(picker.text(), date);

    QCOMPARE(QCoreApplication::translate("Tandem", "Language Changed"), languageChanged);
    LocaleViewController dialog;
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("message"))->text(), languageChanged);
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(), cancel);
}

void DialogsTest::appDelegateLoadsTranslationAtStart()
{
    // Stored before the delegate exists, because its construction is what loads the translation.
    QSettings(kPreferencesName, kPreferencesName).setValue(kLanguagesKey, QStringList {"fr"});
    auto *delegate = new AppDelegate(*qApp);
    QCOMPARE(localized("Display Rear"), QStringLiteral("Arrière"));
    QCOMPARE(localized("List Mode event"), QStringLiteral("Événement"));
    // The recordings list looks its mode labels up in its own context.
    QCOMPARE(QCoreApplication::translate("Media", "List Mode pevent"), QStringLiteral("Stationnement"));
    QVERIFY(qApp->quitOnLastWindowClosed());
    delete delegate;
}

void DialogsTest::diskSelectionListsVolumesByName()
{
    // One address ends in a slash and the other does not; both must be listed by the last folder
    // name, so the first gives CARD and not an empty name.
    DiskSelectionViewController::setUrls({QUrl(QStringLiteral("file:///media/user/CARD/")),
                                          QUrl::fromLocalFile(QStringLiteral("/media/user/My Card"))});
    DiskSelectionViewController dialog;
    auto *popUp = dialog.findChild<QComboBox *>(QStringLiteral("popUpButton"));
    QVERIFY(popUp);
    QCOMPARE(popUp->count(), 2);
    QCOMPARE(popUp->itemText(0), QStringLiteral("CARD"));
    QCOMPARE(popUp->itemText(1), QStringLiteral("My Card"));
}

void DialogsTest::diskSelectionHandsOverChosenVolume()
{
    DiskSelectionViewController::setUrls({QUrl(QStringLiteral("file:///media/user/CARD/")),
                                          QUrl(QStringLiteral("file:///media/user/My Card/"))});
    DiskSelectionViewController dialog;
    QSignalSpy selected(&dialog, &DiskSelectionViewController::volumeSelected);
    // Shown first, since a dialog never shown would pass the later check that it is no longer
    // visible.
    dialog.show();
    dialog.findChild<QComboBox *>(QStringLiteral("popUpButton"))->setCurrentIndex(1);
    click(dialog, "selectButton");

    QCOMPARE(selected.count(), 1);
    // The address is handed over encoded, the space as %20 and the final slash kept. It has to go
    // through QUrl to become a path again, as the check after next does.
    const QString url = selected.first().first().toString();
    QCOMPARE(url, QStringLiteral("file:///media/user/My%20Card/"));
    QCOMPARE(QUrl(url).toLocalFile(), QStringLiteral("/media/user/My Card/"));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void DialogsTest::diskSelectionCancelHandsOverNothing()
{
    DiskSelectionViewController::setUrls({QUrl(QStringLiteral("file:///media/user/CARD/"))});
    DiskSelectionViewController dialog;
    QSignalSpy selected(&dialog, &DiskSelectionViewController::volumeSelected);
    dialog.show();
    click(dialog, "cancelButton");

    QCOMPARE(selected.count(), 0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void DialogsTest::diskSelectionWithNothingOfferedOnlyCloses()
{
    // init has emptied the list of volumes, so the select button has nothing to hand over.
    DiskSelectionViewController dialog;
    QSignalSpy selected(&dialog, &DiskSelectionViewController::volumeSelected);
    dialog.show();
    click(dialog, "selectButton");

    QCOMPARE(selected.count(), 0);
    QVERIFY(!dialog.isVisible());
}

void DialogsTest::infoDialogCloses()
{
    InfoViewController dialog;
    dialog.show();
    // A label without a picture returns a null pixmap, so this shows that the logo was really
    // loaded.
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("logo"))->pixmap(Qt::ReturnByValue).isNull());
    click(dialog, "closeButton");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Creates the application object that the widgets and qApp need, then runs the tests.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
