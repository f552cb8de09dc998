/*
 * Runs the settings dialog against a pretend camera card and compares what goes in with what comes
 * out. Settings text is written to a fake mounted volume, loaded into a service and shown by the
 * dialog's controls; the tests click those controls by object name and then look at the controls,
 * the service's values and the bytes of the file. The three can differ on purpose: most choices
 * reach the service and the file on Apply, while summer time reaches the service at the click.
 * Functions ending in _data supply the rows for the test of the same name.
 */
#include "FakeMounts.h"
#include "ScopedTimeZone.h"
#include "SettingService.h"
#include "SettingViewController.h"
#include "VolumeMonitor.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

#include <climits>
#include <ctime>
#include <memory>

namespace {

// Nothing is put between the two parts, so the separator has to come from one of them.
QString settingsFile(const QString &card)
{
    return card + SettingService::kSettingsFile;
}

// A camera card in a temporary folder, presented as a mounted removable volume, its settings
// loaded into a service of its own, and a window for the dialog to be a sheet on.
class Card
{
public:
    // The disks and the partition are described before the volume is mounted from them, and the
    // settings are loaded last, once the card counts as mounted. A failed load is recorded as a
    // test failure and leaves the constructor before the window is shown.
    explicit Card(const QByteArray &settings)
    {
        mounts.addDisk("sdb", true);
        mounts.addPartition("sdb", "sdb1");
        // A second disk, without partitions, for the test that puts another card in the place of
        // this one.
        mounts.addDisk("sdc", true);
        path = mounts.makeVolume("card", settings);
        mounts.mount(path, "/dev/sdb1");
        QVERIFY(service.load(settingsFile(path)));
        window.resize(800, 600);
        window.show();
    }

    SettingViewController *open()
    {
        SettingViewController *sheet = SettingViewController::openSheet(&window, service);
        // Tests read isVisible(), result() and the controls after Apply or Cancel has closed the
        // sheet, so closing must not delete it. The sheets vector owns it instead.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheets.emplace_back(sheet);
        return sheet;
    }

    QByteArray file() const { return FakeMounts::readFile(settingsFile(path)); }

    FakeMounts mounts;
    // The order of these members is needed: the monitor takes its paths from mounts, and the
    // service takes the monitor's address.
    VolumeMonitor volumes{mounts.mountInfoPath(), mounts.sysfsRoot()};
    SettingService service{&volumes};
    QString path;
    QWidget window;
    // Declared after window so that it is destroyed first. The sheets are children of window,
    // which would otherwise delete them before the unique_ptrs did so a second time.
    std::vector<std::unique_ptr<SettingViewController>> sheets;
};

// Never returns null: a misspelt or missing name ends the whole run with that name in the message,
// so callers use the result unchecked.
template <typename T>
T *outlet(QWidget *sheet, const QString &name)
{
    T *control = sheet->findChild<T *>(name);
    if (!control)
        qFatal("no outlet %s", qPrintable(name));
    return control;
}

void click(QWidget *sheet, const QString &name)
{
    outlet<QAbstractButton>(sheet, name)->click();
}

// The names of the radio buttons and check boxes that are on.
QStringList checkedButtons(QWidget *sheet)
{
    QStringList names;
    for (const QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
        if (button->isCheckable() && button->isChecked())
            names << button->objectName();
    }
    // Sorted so that the order of the child widgets does not matter. Expected lists in the tests
    // must therefore be in alphabetical order as well.
    names.sort();
    return names;
}

// INT_MIN stands for no selection or an item without data. It cannot be mistaken for a time zone,
// as those run from -12 to 14.
int selectedTimeZone(QWidget *sheet)
{
    const QVariant tag = outlet<QComboBox>(sheet, "timezone")->currentData();
    return tag.isValid() ? tag.toInt() : INT_MIN;
}

}  // namespace

class SettingViewControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void opensAsAWindowModalSheet()
    {
        Card card("LANGUAGE=1\n");
        SettingViewController *sheet = card.open();
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), &card.window);
    }

    // Every group offers the value the sample card holds, so an untouched Apply rewrites the
    // card's own file byte for byte.
    void sampleCardLoadsOneChoicePerSettingAndAppliesUnchanged()
    {
        const QString sample = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
        const QByteArray original = FakeMounts::readFile(settingsFile(sample));
        // An unset variable or an unreadable or empty settings file skips the test, since there is
        // nothing to compare.
        if (original.isEmpty())
            QSKIP("no sample card (TANDEM_SAMPLE_CARD)");
        Card card(original);
        SettingViewController *sheet = card.open();

        const char *prefixes[] = {"language", "speed", "mic", "volumn", "lcd", "quality", "impact", "led", "adas"};
        const QStringList checked = checkedButtons(sheet);
        for (const char *prefix : prefixes) {
            // The pattern is anchored at both ends and takes one digit: for led it is ^led\d$,
            // which matches led1 and led2 and nothing longer. Exactly one match means the group
            // has a choice, and not two.
            QCOMPARE(checked.filter(QRegularExpression(QStringLiteral("^%1\\d$").arg(prefix))).size(), 1);
        }
        // value() needs the key to be present, so the sample card has to hold a time zone.
        QCOMPARE(selectedTimeZone(sheet), card.service.intValue("Time zone").value());
        QVERIFY(sheet->readDate());
        QCOMPARE(outlet<QDateEdit>(sheet, "datetime")->date(), sheet->readDate()->date());

        click(sheet, "applyButton");
        QVERIFY(!sheet->isVisible());
        QCOMPARE(card.file(), original);
    }

    // Checks that the tags in a group rise by one in the order of the digits in the button names.
    // The tag of the first button is not compared with its digit, so a group whose tags all
    // shifted by one would still pass here; the loading tests tie values to buttons.
    void tagsAreConsecutiveInEveryGroup()
    {
        Card card("LANGUAGE=1\n");
        SettingViewController *sheet = card.open();
        const struct {
            const char *prefix;
            int first, last;
        } groups[] = {{"language", 1, 2}, {"speed", 1, 2}, {"mic", 0, 1}, {"volumn", 0, 5}, {"lcd", 0, 4},
                      {"quality", 1, 3}, {"impact", 0, 6}, {"led", 1, 2}, {"adas", 0, 1}};
        for (const auto &group : groups) {
            QList<int> tags;
            for (int i = group.first; i <= group.last; ++i)
                tags << outlet<QRadioButton>(sheet, group.prefix + QString::number(i))->property("tag").toInt();
            for (int i = 1; i < tags.size(); ++i)
                QCOMPARE(tags[i], tags[i - 1] + 1);
        }
        QComboBox *zones = outlet<QComboBox>(sheet, "timezone");
        // From -12 to 14 there are 27 whole hours. Index 0 holds -12, index 12 holds 0 and index
        // 26 holds 14.
        QCOMPARE(zones->count(), 27);
        for (int i = 0; i < zones->count(); ++i)
            QCOMPARE(zones->itemData(i).toInt(), i - 12);
    }

    // Each row gives the card's text and the exact set of buttons that must be on afterwards. An
    // empty list means that nothing at all is checked, so a button on by default would fail those
    // rows.
    void loadsControlsFromTheList_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("checked");
        QTest::newRow("value") << QByteArray("Speaker Volume=3\n") << QStringList{"volumn3"};
        QTest::newRow("spaces around the value") << QByteArray("Speaker Volume =  3 \t\n") << QStringList{"volumn3"};
        QTest::newRow("leading zero") << QByteArray("Speaker Volume=03\n") << QStringList{"volumn3"};
        QTest::newRow("plus sign") << QByteArray("LANGUAGE=+2\n") << QStringList{"language2"};
        // Text that is not wholly an integer is refused, not cut short: 3.0 does not become 3.
        QTest::newRow("not an integer") << QByteArray("Speaker Volume=3.0\nFVSA=on\n") << QStringList{};
        // The group has the buttons lcd0 to lcd4, so 9 finds none and the group is left without a
        // choice.
        QTest::newRow("no such tag") << QByteArray("LCD_TIME_OUT=9\n") << QStringList{};
        QTest::newRow("key in another case") << QByteArray("language=1\n") << QStringList{};
        // The first counts for reading only; the Apply test shows that writing changes both lines.
        QTest::newRow("same key twice: the first counts") << QByteArray("MIC Volume=0\nMIC Volume=1\n") << QStringList{"mic0"};
        QTest::newRow("summer time on") << QByteArray("SummerTime=1\n") << QStringList{"isSummerTime"};
        QTest::newRow("summer time neither 0 nor 1") << QByteArray("SummerTime=2\n") << QStringList{};
        // This row shows which key feeds which group where the names differ: InfBitRate goes to
        // quality, Driving Accelerator to impact, INF_SEC_LED to led and FVSA to adas.
        QTest::newRow("one of each") << QByteArray("LANGUAGE=1\nGPS Speed Display=2\nMIC Volume=1\nSpeaker Volume=0\n"
                                                   "LCD_TIME_OUT=4\nSummerTime=1\nInfBitRate=3\n"
                                                   "Driving Accelerator=6\nINF_SEC_LED=2\nFVSA=0\n")
                                     << QStringList{"adas0", "impact6", "isSummerTime", "language1", "lcd4", "led2",
                                                    "mic1", "quality3", "speed2", "volumn0"};
    }

    void loadsControlsFromTheList()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, checked);
        Card card(settings);
        QCOMPARE(checkedButtons(card.open()), checked);
    }

    // Each row gives the card's text, the buttons to click in order, and the bytes expected in the
    // file after Apply. Values pass through integers and lines are written anew, so the file can
    // change even when nothing is clicked.
    void applyWritesTheControlsBack_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("leading zero written as an integer")
            << QByteArray("Speaker Volume=03\n") << QStringList{} << QByteArray("Speaker Volume=3\n");
        // A group without a choice has nothing to write, so its old text stays, whether it is an
        // integer out of range or no integer at all.
        QTest::newRow("a group with no button on keeps its value")
            << QByteArray("LCD_TIME_OUT=9\nInfBitRate=high\n") << QStringList{}
            << QByteArray("LCD_TIME_OUT=9\nInfBitRate=high\n");
        QTest::newRow("same key twice: both get the new value")
            << QByteArray("MIC Volume=0\nX=1\nMIC Volume=1\n") << QStringList{"mic1"}
            << QByteArray("MIC Volume=1\nX=1\nMIC Volume=1\n");
        QTest::newRow("a choice replaces the other")
            << QByteArray("LANGUAGE=1\nDriving Accelerator=3\n") << QStringList{"language2", "impact5"}
            << QByteArray("LANGUAGE=2\nDriving Accelerator=5\n");
        // A click on a radio button that is already on must not switch it off, or the group would
        // end up without a choice.
        QTest::newRow("clicking the chosen button keeps it chosen")
            << QByteArray("LANGUAGE=1\n") << QStringList{"language1"} << QByteArray("LANGUAGE=1\n");
        QTest::newRow("a choice for a value no button had")
            << QByteArray("LCD_TIME_OUT=9\n") << QStringList{"lcd0"} << QByteArray("LCD_TIME_OUT=0\n");
        QTest::newRow("summer time")
            << QByteArray("SummerTime=0\n") << QStringList{"isSummerTime"} << QByteArray("SummerTime=1\n");
        // Line ends and spaces are normalised on the way: "  Other = x \r\n" comes back as
        // "Other=x\n". The order of the keys is kept, and unknown keys keep their values.
        QTest::newRow("keys the dialog does not know stay in their places")
            << QByteArray("PARKING_MODE=1\r\nFVSA=0\r\n  Other = x \r\n") << QStringList{"adas1"}
            << QByteArray("PARKING_MODE=1\nFVSA=1\nOther=x\n");
        // The controls can be clicked although the card lacks their keys, but Apply changes
        // existing lines and creates none.
        QTest::newRow("absent keys are not added")
            << QByteArray("PARKING_MODE=1\n") << QStringList{"language2", "isSummerTime", "volumn4"}
            << QByteArray("PARKING_MODE=1\n");
        QTest::newRow("the untouched date is written back as it was")
            << QByteArray("Format Year=2017\nFormat Month=03\nFormat Day=9\n") << QStringList{}
            << QByteArray("Format Year=2017\nFormat Month=3\nFormat Day=9\n");
        QTest::newRow("time zone")
            << QByteArray("Time zone=-8\n") << QStringList{} << QByteArray("Time zone=-8\n");
        // Unlike a radio group, the time zone list always has a selection to write, so the
        // unreadable 9.5 is replaced by the 0 it was shown as.
        QTest::newRow("a time zone that is not an integer reads as 0")
            << QByteArray("Time zone=9.5\n") << QStringList{} << QByteArray("Time zone=0\n");
    }

    void applyWritesTheControlsBack()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, clicks);
        QFETCH(QByteArray, written);
        Card card(settings);
        SettingViewController *sheet = card.open();
        for (const QString &name : clicks)
            click(sheet, name);
        click(sheet, "applyButton");
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        QCOMPARE(card.file(), written);
    }

    void pickedDateIsWrittenAsThreeIntegers()
    {
        Card card("Format Year=2017\nFormat Month=3\nFormat Day=9\nLANGUAGE=1\n");
        SettingViewController *sheet = card.open();
        QDateEdit *picker = outlet<QDateEdit>(sheet, "datetime");
        QCOMPARE(picker->date(), QDate(2017, 3, 9));
        // The date read from the card is midnight local time at the start of that day, so the
        // expected value is built the same way.
        QCOMPARE(sheet->readDate(), QDate(2017, 3, 9).startOfDay(Qt::LocalTime));
        picker->setDate(QDate(2018, 12, 1));
        click(sheet, "applyButton");
        QCOMPARE(card.file(), QByteArray("Format Year=2018\nFormat Month=12\nFormat Day=1\nLANGUAGE=1\n"));
    }

    // These rows cover the ways three numbers can fail to make a day: missing keys, a month or day
    // out of range, year 0, which QDate does not have, and a year too large for a 32-bit int.
    void dateThatIsNoDayShowsToday_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("no date keys") << QByteArray("LANGUAGE=1\n");
        QTest::newRow("month 13") << QByteArray("Format Year=2017\nFormat Month=13\nFormat Day=9\n");
        QTest::newRow("30 February") << QByteArray("Format Year=2017\nFormat Month=2\nFormat Day=30\n");
        QTest::newRow("year 0") << QByteArray("Format Year=0\nFormat Month=2\nFormat Day=3\n");
        QTest::newRow("day missing") << QByteArray("Format Year=2017\nFormat Month=2\n");
        QTest::newRow("year beyond the calendar") << QByteArray("Format Year=99999999999\nFormat Month=2\nFormat Day=3\n");
    }

    void dateThatIsNoDayShowsToday()
    {
        QFETCH(QByteArray, settings);
        Card card(settings);
        SettingViewController *sheet = card.open();
        // readDate() stays empty while the picker shows today, so the two must not be taken for
        // the same value.
        QVERIFY(!sheet->readDate());
        QCOMPARE(outlet<QDateEdit>(sheet, "datetime")->date(), QDate::currentDate());
    }

    // The minutes of the offset are dropped towards zero: 5:30 selects 5, and -3:30 selects -3,
    // where rounding down would give -4. An offset of -13 lies below the lowest entry, -12, so the
    // selection stays at the card's -8.
    void syncSelectsTheWholeHoursOfTheComputersOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("selected");
        // POSIX zones count west of GMT as positive.
        QTest::newRow("GMT-3:30") << QByteArray("<-0330>3:30") << -3;
        QTest::newRow("GMT+5:30") << QByteArray("<+0530>-5:30") << 5;
        QTest::newRow("GMT+9") << QByteArray("<+09>-9") << 9;
        QTest::newRow("GMT") << QByteArray("UTC0") << 0;
        QTest::newRow("GMT+14") << QByteArray("<+14>-14") << 14;
        QTest::newRow("GMT-13 is not offered: unchanged") << QByteArray("<-13>13") << -8;
    }

    void syncSelectsTheWholeHoursOfTheComputersOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, selected);
        Card card("Time zone=-8\nFormat Year=2017\nFormat Month=3\nFormat Day=9\n");
        SettingViewController *sheet = card.open();
        QCOMPARE(selectedTimeZone(sheet), -8);
        {
            // The changed zone lasts for this block only. Today's date is asked for inside it
            // because the date can differ from one zone to another at the same moment.
            ScopedTimeZone scoped(zone);
            click(sheet, "syncButton");
            QCOMPARE(outlet<QDateEdit>(sheet, "datetime")->date(), QDate::currentDate());
        }
        QCOMPARE(selectedTimeZone(sheet), selected);
        // Sync changes the controls only.
        QCOMPARE(card.service.intValue("Time zone"), -8);
        QCOMPARE(card.service.intValue("Format Day"), 9);
    }

    // Two clicks, two outcomes: summer time goes into the service at once and Cancel does not take
    // it back, while the language waits for Apply and is lost. Nothing reaches the file until a
    // sheet is applied.
    void summerTimeToggledThenCancelledStaysInTheListOnly()
    {
        const QByteArray original("SummerTime=0\nLANGUAGE=1\n");
        Card card(original);
        SettingViewController *first = card.open();
        click(first, "isSummerTime");
        click(first, "language2");
        click(first, "cancelButton");
        QVERIFY(!first->isVisible());
        QCOMPARE(card.file(), original);
        QCOMPARE(card.service.intValue("SummerTime"), 1);
        QCOMPARE(card.service.intValue("LANGUAGE"), 1);

        // A second sheet on the same service shows the value left by the first, and its Apply
        // writes that value although the box was not touched here.
        SettingViewController *second = card.open();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(checkedButtons(second), (QStringList{"isSummerTime", "language1"}));
        click(second, "applyButton");
        QCOMPARE(card.file(), QByteArray("SummerTime=1\nLANGUAGE=1\n"));
    }

    void applyWithTheCardGoneWritesNothing_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::newRow("card removed") << false;
        QTest::newRow("another card in its place") << true;
    }

    void applyWithTheCardGoneWritesNothing()
    {
        QFETCH(bool, swapped);
        const QByteArray original("LANGUAGE=1\nFVSA=0\n");
        Card card(original);
        SettingViewController *sheet = card.open();
        // The fake card is taken from the mount table while its folder stays on disk, so
        // card.file() can still be read to prove that nothing was written.
        card.mounts.unmount(card.path);
        QString other;
        // The other card is mounted at its own path from the whole second disk. Its settings
        // differ from the first card's, so a write to either file would show.
        if (swapped) {
            other = card.mounts.makeVolume("other", "LANGUAGE=2\nFVSA=1\n");
            card.mounts.mount(other, "/dev/sdc", "vfat", "8:32");
        }
        click(sheet, "language2");
        click(sheet, "applyButton");
        QVERIFY(!sheet->isVisible());
        QCOMPARE(card.file(), original);
        if (swapped)
            QCOMPARE(FakeMounts::readFile(settingsFile(other)), QByteArray("LANGUAGE=2\nFVSA=1\n"));
        // The sheet closes as usual in this case, so the error text in the service is what tells
        // that saving failed.
        QVERIFY(!card.service.saveError().isEmpty());
    }

    void applyOnADialogNotShownDoesNothing()
    {
        Card card("LANGUAGE=1\n");
        // Built directly instead of through open(), which would show it. It is declared after card
        // and so is destroyed before its parent window.
        SettingViewController sheet(&card.window, card.service);
        click(&sheet, "language2");
        // Called as a function because the test is about onApply() itself: with the sheet not
        // visible, neither the service nor the file takes the clicked language.
        sheet.onApply();
        QCOMPARE(card.service.intValue("LANGUAGE"), 1);
        QCOMPARE(card.file(), QByteArray("LANGUAGE=1\n"));
    }
};

QTEST_MAIN(SettingViewControllerTest)
#include "settingviewcontroller_test.moc"
