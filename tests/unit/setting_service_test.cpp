/*
 * Checks how SettingService turns key=value text into a list of entries and back, and which card's
 * file it agrees to overwrite. The first tests hand strings straight to the parser, the formatter
 * and the integer reader. The later ones write files on made-up volumes, load them by path, change
 * entries in memory and save. A save depends on the load before it, so those tests set up the card
 * first, then load, edit and save, and read the bytes on the card to see whether anything was
 * written.
 */
#include "FakeMounts.h"
#include "SettingService.h"
#include "VolumeMonitor.h"

#include <gtest/gtest.h>

namespace {

QList<SettingEntry> entries(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    QList<SettingEntry> list;
    for (const auto &[key, value] : pairs)
        list.append({QString::fromUtf8(key), QString::fromUtf8(value)});
    return list;
}

TEST(SettingServiceFile, ReadsEachLineByTheRules)
{
    struct Case {
        const char *text;
        QList<SettingEntry> expected;
    };
    // A value is what follows the last equals sign: A=B=C gives the key A and the value C, and B
    // is lost. An empty value is kept but an empty key drops the line, and a key of blanks counts
    // as empty since trimming comes first. Lines also end at vertical tabs, form feeds, lone
    // carriage returns and the Unicode separators.
    const Case cases[] = {
        {"LANGUAGE=1", entries({{"LANGUAGE", "1"}})},
        {"  Time zone = 9\t", entries({{"Time zone", "9"}})},
        {"A=B=C", entries({{"A", "C"}})},
        {"KEY=", entries({{"KEY", ""}})},
        {"=5", {}},
        {" \t=5", {}},
        {"a line without an equals sign", {}},
        {"\u00a0MIC Volume\u3000=\u20031\u00a0", entries({{"MIC Volume", "1"}})},
        {"X=\u200b1", entries({{"X", "\u200b1"}})},  // a zero-width space is not a space separator
        {"A=1\r\nB=2\r\n", entries({{"A", "1"}, {"B", "2"}})},
        {"A=1\vB=2\fC=3\rD=4", entries({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}})},
        {"A=1\u0085B=2\u2028C=3\u2029D=4", entries({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}})},
        {"X=1\n\nX=2\n", entries({{"X", "1"}, {"X", "2"}})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingService::parse(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SettingServiceFile, WritesKeyEqualsValueLinesEndedByLineFeeds)
{
    // Eight lines go in and six come out: "=5" and "no equals" yield no entry, while both X lines
    // stay in order. The last line has no line end here but gets one on output.
    const QString text = QString::fromUtf8("LANGUAGE=1\r\n  Time zone = 9\t\r\nA=B=C\r\nKEY=\r\n=5\r\nno equals\r\nX=1\r\nX=2");
    EXPECT_EQ(SettingService::format(SettingService::parse(text)),
              QByteArray("LANGUAGE=1\nTime zone=9\nA=C\nKEY=\nX=1\nX=2\n"));
    EXPECT_EQ(SettingService::format(entries({{"caf\u00e9", "\u00e9"}})), QByteArray("caf\xc3\xa9=\xc3\xa9\n"));
}

TEST(SettingServiceFile, IntegersAreSignedDecimalDigitsOnly)
{
    struct Case {
        const char *text;
        std::optional<qint64> value;
    };
    // The bounds are those of a signed 64-bit number, and one past the maximum gives no value
    // instead of wrapping or clamping. Spaces are refused here because parse has already trimmed
    // the values it stores.
    const Case cases[] = {
        {"3", 3},
        {"03", 3},
        {"+3", 3},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3.0", std::nullopt},
        {"0x10", std::nullopt},
        {"\u0663", std::nullopt},  // an Arabic-Indic digit
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingService::parseInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(SettingServiceFile, UpdateValueChangesEveryEntryWithTheKeyAndAddsNone)
{
    // No volume monitor is needed, as nothing in this test looks for a card; the list is filled
    // directly instead of by a load.
    SettingService service(nullptr);
    service.propeties = entries({{"X", "03"}, {"Y", "a"}, {"X", "7"}});
    EXPECT_EQ(service.intValue("X"), 3) << "the first entry counts";
    EXPECT_EQ(service.intValue("Y"), std::nullopt);
    EXPECT_EQ(service.intValue("x"), std::nullopt) << "keys are compared exactly";

    service.updateValue("X", -12);
    service.updateValue("Y", std::nullopt);
    service.updateValue("Z", 1);
    // Both X entries, "03" and "7", became "-12". The update without a value left Y at "a", and Z
    // was not appended because no entry had that key.
    EXPECT_EQ(service.propeties, entries({{"X", "-12"}, {"Y", "a"}, {"X", "-12"}}));
}

// Loads files by explicit path, so the service gets no volume monitor and the volumes are plain
// folders that are never mounted.
class SettingServiceLoad : public ::testing::Test
{
protected:
    QString settingsFile(const QString &card, const QByteArray &bytes)
    {
        mounts.makeVolume(card, bytes);
        return mounts.path(card) + "/Parameter/config.txt";
    }

    FakeMounts mounts;
    SettingService service{nullptr};
};

TEST_F(SettingServiceLoad, ASecondFileReplacesTheList)
{
    ASSERT_TRUE(service.load(settingsFile("A", "LANGUAGE=1\nFVSA=0\n")));
    ASSERT_TRUE(service.load(settingsFile("B", "MIC Volume=1\n")));
    EXPECT_EQ(service.propeties, entries({{"MIC Volume", "1"}}));

    // Neither line has both a key and an equals sign, yet the load succeeds: having no entries is
    // a valid result, unlike a file that can't be read.
    ASSERT_TRUE(service.load(settingsFile("C", "only text\n=1\n")));
    EXPECT_TRUE(service.propeties.isEmpty()) << "a file without one valid line empties the list";
}

TEST_F(SettingServiceLoad, AFailedLoadKeepsTheList)
{
    ASSERT_TRUE(service.load(settingsFile("A", "LANGUAGE=1\n")));
    const QList<SettingEntry> before = service.propeties;

    // The content of the .bak file is valid, so only its name can make the load fail.
    const QString bak = settingsFile("B", "LANGUAGE=2\n") + ".bak";
    FakeMounts::writeFile(bak, "LANGUAGE=2\n");
    struct Case {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"path ending in config.txt.bak", bak},
        {"path ending in Config.txt", mounts.path("B") + "/Parameter/Config.txt"},
        {"missing file", mounts.path("none") + "/Parameter/config.txt"},
        {"folder", settingsFile("D", QByteArray()) + "/../../config.txt"},
        {"invalid UTF-8", settingsFile("E", "LANGUAGE=\xff\xfe\n")},
        {"truncated UTF-8 sequence", settingsFile("F", "LANGUAGE=\xc3")},
    };
    // With its dots resolved, the "folder" path above is config.txt directly under D, which is
    // made a directory here before the loop tries to load it.
    QDir().mkpath(mounts.path("D") + "/config.txt");
    for (const Case &c : cases) {
        EXPECT_FALSE(service.load(c.path)) << c.name;
        EXPECT_EQ(service.propeties, before) << c.name;
    }
}

// The card rule and save, with volumes presented through a fake mount table.
class SettingServiceCard : public ::testing::Test
{
protected:
    // Provides two removable disks, one used through its partition sdb1 and one mounted whole as
    // sdc, and a fixed disk, sdd.
    SettingServiceCard()
    {
        mounts.addDisk("sdb", true);
        mounts.addPartition("sdb", "sdb1");
        mounts.addDisk("sdc", true);
        mounts.addDisk("sdd", false);
    }

    // Creates the volume's folder and settings file only. It stays unknown to the volume monitor
    // until the test mounts it.
    QString card(const QString &name, const QByteArray &settings = "LANGUAGE=1\nFVSA=0\n")
    {
        return mounts.makeVolume(name, settings);
    }

    static QString file(const QString &card) { return card + SettingService::kSettingsFile; }

    // The order of these members matters: the monitor takes its paths from the mounts and the
    // service points to the monitor, so each must be built after, and destroyed before, the one it
    // uses.
    FakeMounts mounts;
    VolumeMonitor volumes{mounts.mountInfoPath(), mounts.sysfsRoot()};
    SettingService service{&volumes};
};

TEST_F(SettingServiceCard, OnlyRemovableVisibleVolumesWithTheFileQualify)
{
    // Each rejected volume breaks one condition: FIXED is on the disk that isn't removable, NO
    // FILE has no settings, and HIDDEN is a tmpfs although it names the same partition as the card
    // that qualifies.
    const QString fixed = card("FIXED");
    const QString noFile = card("NO FILE", QByteArray());
    const QString hidden = card("HIDDEN");
    const QString camera = card("CAMERA CARD");
    mounts.mount(fixed, "/dev/sdd");
    mounts.mount(noFile, "/dev/sdc");
    mounts.mount(hidden, "/dev/sdb1", "tmpfs");
    mounts.mount(camera, "/dev/sdb1");

    EXPECT_EQ(service.cameraCards(), QStringList{camera});
}

TEST_F(SettingServiceCard, TheLastOfTwoCardsIsLoadedAndWritten)
{
    const QString first = card("FIRST", "LANGUAGE=1\n");
    const QString second = card("SECOND", "LANGUAGE=2\n");
    mounts.mount(first, "/dev/sdb1");
    mounts.mount(second, "/dev/sdc");
    ASSERT_EQ(service.cameraCards(), (QStringList{first, second}));
    EXPECT_EQ(service.cameraCard(), second);

    // Each load replaces the list, so the entries left are those of the last card, the same one
    // cameraCard picks for the save.
    for (const QString &path : service.cameraCards())
        service.load(file(path));
    EXPECT_EQ(service.propeties, entries({{"LANGUAGE", "2"}}));

    service.updateValue("LANGUAGE", 5);
    ASSERT_TRUE(service.save()) << service.saveError().toStdString();
    EXPECT_EQ(FakeMounts::readFile(file(second)), "LANGUAGE=5\n");
    EXPECT_EQ(FakeMounts::readFile(file(first)), "LANGUAGE=1\n");
}

TEST_F(SettingServiceCard, SaveRewritesTheWholeFileByTheWritingRules)
{
    // The file is rewritten from the list, so whatever parsing dropped is gone afterwards: the
    // byte order mark, the noise line, the carriage returns and the "a" of "a=b".
    const QString camera = card("CARD", "\xef\xbb\xbfLANGUAGE = 1\r\nnoise\r\nUnknown key=a=b\r\nKEY=\r\n");
    mounts.mount(camera, "/dev/sdb1");
    ASSERT_TRUE(service.load(file(camera)));
    ASSERT_TRUE(service.save());
    EXPECT_EQ(FakeMounts::readFile(file(camera)), "LANGUAGE=1\nUnknown key=b\nKEY=\n");
    EXPECT_FALSE(QFileInfo::exists(file(camera) + ".bak"));
    EXPECT_EQ(QDir(camera + "/Parameter").entryList(QDir::Files), QStringList{"config.txt"}) << "no temporary file is left";

    service.updateValue("LANGUAGE", 2);
    // Saving has to renew what the service remembers of the file, or its own first write would
    // look like another card's content.
    EXPECT_TRUE(service.save()) << "a second save after the first one still finds its own file";
    EXPECT_EQ(FakeMounts::readFile(file(camera)), "LANGUAGE=2\nUnknown key=b\nKEY=\n");
}

TEST_F(SettingServiceCard, NothingIsWrittenToAnotherCardOrWithoutOne)
{
    const QString loaded = card("LOADED", "LANGUAGE=1\n");
    const QString other = card("OTHER", "LANGUAGE=2\n");
    mounts.mount(loaded, "/dev/sdb1");
    ASSERT_TRUE(service.load(file(loaded)));
    service.updateValue("LANGUAGE", 7);

    // The card is swapped for another camera's while the dialog is open.
    mounts.unmount(loaded);
    mounts.mount(other, "/dev/sdb1");
    EXPECT_FALSE(service.save());
    EXPECT_EQ(FakeMounts::readFile(file(other)), "LANGUAGE=2\n");
    EXPECT_EQ(FakeMounts::readFile(file(loaded)), "LANGUAGE=1\n");

    mounts.unmount(other);
    EXPECT_FALSE(service.save()) << "no card";
    EXPECT_EQ(FakeMounts::readFile(file(loaded)), "LANGUAGE=1\n");

    // A failed load of the new card leaves the old card's entries, which must not reach it.
    const QString unreadable = card("UNREADABLE", "LANGUAGE=\xff\n");
    mounts.mount(unreadable, "/dev/sdb1");
    EXPECT_FALSE(service.load(file(unreadable)));
    EXPECT_FALSE(service.save());
    EXPECT_EQ(FakeMounts::readFile(file(unreadable)), "LANGUAGE=\xff\n");
}

TEST_F(SettingServiceCard, AnotherCardAtTheSameMountPointIsNotWritten)
{
    const QString camera = card("CARD", "LANGUAGE=1\n");
    mounts.mount(camera, "/dev/sdb1");
    ASSERT_TRUE(service.load(file(camera)));
    service.updateValue("LANGUAGE", 7);

    // Path and device stay the same, so only the changed content can tell the service that this is
    // not the file it loaded.
    FakeMounts::writeFile(file(camera), "LANGUAGE=2\nFVSA=1\n");
    EXPECT_FALSE(service.save());
    EXPECT_EQ(FakeMounts::readFile(file(camera)), "LANGUAGE=2\nFVSA=1\n");
}

TEST_F(SettingServiceCard, AnEmptyListIsNeverWritten)
{
    const QString camera = card("CARD", "this camera wrote\nno valid line\n");
    mounts.mount(camera, "/dev/sdb1");
    // The load succeeds and the file stays untouched, so the empty list is the only reason left
    // for the save to be refused.
    ASSERT_TRUE(service.load(file(camera)));
    ASSERT_TRUE(service.propeties.isEmpty());
    EXPECT_FALSE(service.save());
    EXPECT_EQ(FakeMounts::readFile(file(camera)), "this camera wrote\nno valid line\n");
}

TEST_F(SettingServiceCard, SaveToANamedCardNeedsItsFileLoaded)
{
    const QString named = card("NAMED", "LANGUAGE=1\n");
    const QString other = card("OTHER", "LANGUAGE=2\n");
    // The path is spelled differently from the one the save uses, with "/./" and a double slash
    // here and a trailing slash there, so the two must be compared in a normalised form. Neither
    // card is mounted: naming the card is enough.
    ASSERT_TRUE(service.load(named + "/./Parameter//config.txt"));
    EXPECT_FALSE(service.saveToCard(other));
    service.updateValue("LANGUAGE", 3);
    EXPECT_TRUE(service.saveToCard(named + "/"));
    EXPECT_EQ(FakeMounts::readFile(file(named)), "LANGUAGE=3\n");
    EXPECT_EQ(FakeMounts::readFile(file(other)), "LANGUAGE=2\n");
}

}  // namespace
