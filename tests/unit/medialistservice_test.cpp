/*
 * Checks how folders, single files and file URLs become a time-ordered list of recordings, and how
 * names and sizes turn into the text shown for them. The list tests create mostly empty files in a
 * temporary folder, since names, places and sizes are what counts, then pass paths to the service
 * or Media objects to takeIn(). Results are read from the list and from a delegate that records
 * notifications. The remaining tests question Media and the size formatter directly, without a
 * list. Type and order settings stay in force between calls, so the steps inside a test build on
 * each other.
 */
#include "DataSize.h"
#include "MediaListService.h"
#include "RecFileManager.h"
#include "ScopedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo through the argument's type, so this overload sits in the global
// namespace with QString. Failed comparisons then show readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Creates a file of the given size, or empties and resizes one that exists. The assertions return
// from this helper alone; the test that called it records the failure and runs on.
void makeFile(const QString &path, qint64 size = 0)
{
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(file.resize(size));
}

// Keeps the two notifications apart: changes counts how often the list's content changed, while
// updates holds, in order, the answers to whether there is a list at all. A call that finds
// nothing new adds to the second and not to the first.
class Recorder : public MediaListServiceDelegate
{
public:
    void didChangeList() override { ++changes; }
    void didUpdateWithHasList(bool hasList) override { updates.append(hasList); }

    int changes = 0;
    QList<bool> updates;
};

// Gives each test its own folder, service and recorder. A failed assertion in SetUp() keeps the
// test body from running.
class MediaListServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        service.setDelegate(&recorder);
    }

    QString path(const QString &relative) const { return dir.filePath(relative); }

    // The listed file names, in list order.
    QStringList listed() const
    {
        QStringList names;
        for (const Media &media : service.mediaList())
            names << media.url().fileName();
        return names;
    }

    QTemporaryDir dir;
    Recorder recorder;
    // Declared last and so destroyed first, before the recorder it reports to.
    MediaListService service;
};

TEST_F(MediaListServiceTest, AFolderListsItsFrontFileWithTheRearAsSecondChannel)
{
    // The two names differ in the channel letter alone, which makes them one recording; the text
    // file must not show up.
    makeFile(path("card/2018-03-01-09h-05m-30s_F_normal.mp4"));
    makeFile(path("card/2018-03-01-09h-05m-30s_R_normal.mp4"));
    makeFile(path("card/notes.txt"));

    service.add(path("card"));
    ASSERT_EQ(service.mediaList().size(), 1);
    const Media &media = service.mediaList().first();
    EXPECT_EQ(media.channels(), 2);
    EXPECT_EQ(media.type(), MediaType::always);
    EXPECT_EQ(media.dateString(), "2018-03-01");
    EXPECT_EQ(media.timeString(), "09:05:30");
    // The front file's URL stands for the pair.
    EXPECT_EQ(media.urlString(), QUrl::fromLocalFile(path("card/2018-03-01-09h-05m-30s_F_normal.mp4")).toString());
    // One change and one notice for the whole walk, however many files it visits.
    EXPECT_EQ(recorder.changes, 1);
    EXPECT_EQ(recorder.updates, QList<bool>{true});

    // Resets the counts in place, so the service's pointer to the recorder stays valid.
    recorder = Recorder();
    service.add(path("card"));
    EXPECT_EQ(service.mediaList().size(), 1);
    EXPECT_EQ(recorder.changes, 0);
    // Adding a known folder again changes nothing, yet still reports that there is a list.
    EXPECT_EQ(recorder.updates, QList<bool>{true});
}

TEST_F(MediaListServiceTest, NothingFoundReportsNoList)
{
    makeFile(path("empty/notes.txt"));
    // A path that doesn't exist is treated like a folder without recordings: one notice of false
    // and no change.
    service.add(path("missing"));
    service.add(path("empty"));
    EXPECT_TRUE(service.mediaList().isEmpty());
    EXPECT_EQ(recorder.changes, 0);
    EXPECT_EQ(recorder.updates, (QList<bool>{false, false}));
}

TEST_F(MediaListServiceTest, ModeOfAFileComesFromTheWordsInItsName)
{
    // The words and the types cross over: "motion" gives parking and "parking" gives parkingEvent.
    // A name with none of the words has neither a type nor a mode label.
    const struct {
        const char *name;
        std::optional<MediaType> type;
        const char *labelKey;
    } cases[] = {
        {"2018-03-01-09h-00m-00s_F_normal.mp4", MediaType::always, "List Mode infinite"},
        {"2018-03-01-09h-00m-01s_F_event.mp4", MediaType::event, "List Mode event"},
        {"2018-03-01-09h-00m-02s_F_motion.mp4", MediaType::parking, "List Mode pevent"},
        {"2018-03-01-09h-00m-03s_F_parking.mp4", MediaType::parkingEvent, "List Mode motion"},
        {"2018-03-01-09h-00m-04s_F_manual.avi", MediaType::manual, "List Btn manual"},
        {"2018-03-01-09h-00m-05s_F_other.mp4", std::nullopt, nullptr},
        // The words are tested in the order of the modes, anywhere in the name.
        {"manual-event-normal.mp4", MediaType::always, "List Mode infinite"},
        {"parking_event.mp4", MediaType::event, "List Mode event"},
    };
    for (const auto &c : cases)
        makeFile(path(QString("card/") + c.name));
    service.add(path("card"));
    ASSERT_EQ(service.mediaList().size(), int(std::size(cases)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up by name because the list is in time order, not in the order of the table.
        const auto it = std::find_if(service.mediaList().begin(), service.mediaList().end(),
                                     [&](const Media &m) { return m.url().fileName() == c.name; });
        // Stops here if the file is missing, before the iterator is dereferenced.
        ASSERT_NE(it, service.mediaList().end());
        EXPECT_EQ(it->type(), c.type);
        EXPECT_EQ(it->mode(), c.labelKey ? QString(c.labelKey) : QString());
    }

    // Listing by mode goes by the mode's word.
    const struct {
        MediaType type;
        QStringList expected;
    } modes[] = {
        {MediaType::parking, {"2018-03-01-09h-00m-02s_F_motion.mp4"}},
        {MediaType::parkingEvent, {"2018-03-01-09h-00m-03s_F_parking.mp4", "parking_event.mp4"}},
        {MediaType::manual, {"2018-03-01-09h-00m-04s_F_manual.avi", "manual-event-normal.mp4"}},
    };
    for (const auto &m : modes) {
        // The filter asks whether the mode's word occurs in the name, not which type the file was
        // given. So parking_event.mp4 has type event and is still listed under parkingEvent, and
        // manual-event-normal.mp4 has type always and is listed under manual.
        service.setType(m.type);
        QStringList got = listed();
        // Sorted by name, since the undated files are placed by their file times.
        got.sort();
        EXPECT_EQ(got, m.expected) << mediaTypeName(m.type).toStdString();
    }
}

TEST_F(MediaListServiceTest, ATypeListsOnlyItsRecordingsAndSwitchingRebuildsSortedByDate)
{
    makeFile(path("card/2018-03-01-10h-00m-00s_F_normal.mp4"));
    makeFile(path("card/2018-03-01-09h-00m-00s_F_event.mp4"));
    makeFile(path("card/2018-03-01-11h-00m-00s_F_event.mp4"));
    // Choosing another type counts as a change even while the list is empty.
    service.setType(MediaType::event);
    EXPECT_EQ(recorder.changes, 1);
    service.add(path("card"));
    EXPECT_EQ(listed(), (QStringList{"2018-03-01-09h-00m-00s_F_event.mp4", "2018-03-01-11h-00m-00s_F_event.mp4"}));
    EXPECT_EQ(recorder.changes, 2);

    // Setting the type already in force does nothing.
    service.setType(MediaType::event);
    EXPECT_EQ(recorder.changes, 2);
    // The normal recording appears without a second add(): the service remembers what it found
    // while the filter hid it.
    service.setType(MediaType::all);
    EXPECT_EQ(recorder.changes, 3);
    EXPECT_EQ(listed(), (QStringList{"2018-03-01-09h-00m-00s_F_event.mp4", "2018-03-01-10h-00m-00s_F_normal.mp4",
                                     "2018-03-01-11h-00m-00s_F_event.mp4"}));
}

TEST_F(MediaListServiceTest, FilesTakenInOneByOneStaySortedWithUndatedOnesLast)
{
    const QStringList order = {
        "2018-03-01-12h-00m-00s_F_normal.mp4", "clip_b.mp4", "2018-03-01-09h-00m-00s_F_normal.mp4",
        "2018-03-02-00h-00m-00s_F_normal.mp4", "2018-03-01-12h-00m-00s_F_event.mp4", "clip_a.mp4",
        "2017-12-31-23h-59m-59s_F_normal.mp4",
    };
    // Each file is added on its own, so every step has to insert into a list that is already
    // sorted. clip_b.mp4 is made before clip_a.mp4 and therefore stays ahead of it.
    for (const QString &name : order) {
        makeFile(path(name));
        service.add(path(name));
    }
    // The clips have no time in their names and take their files' own, later than every name's;
    // equal times keep the order found.
    EXPECT_EQ(listed(), (QStringList{"2017-12-31-23h-59m-59s_F_normal.mp4", "2018-03-01-09h-00m-00s_F_normal.mp4",
                                     "2018-03-01-12h-00m-00s_F_normal.mp4", "2018-03-01-12h-00m-00s_F_event.mp4",
                                     "2018-03-02-00h-00m-00s_F_normal.mp4", "clip_b.mp4", "clip_a.mp4"}));
    // One change for each file, as none of them repeats.
    EXPECT_EQ(recorder.changes, order.size());
}

TEST_F(MediaListServiceTest, WhatTheWalkTakesIn)
{
    // All rows go onto one card and are found by a single walk, so a file that stopped the walk
    // early would make later rows go missing.
    const struct {
        const char *file;
        bool listed;
    } cases[] = {
        {"a/2018-03-01-09h-00m-00s_F_normal.mp4", true},
        {"a/2018-03-01-09h-00m-01s_F_normal.avi", true},
        {"a/b/c/d/e/f/2018-03-01-09h-00m-02s_F_normal.mp4", true},  // no depth limit
        {".hidden/2018-03-01-09h-00m-03s_F_normal.mp4", true},
        {"a/.2018-03-01-09h-00m-04s_F_normal.mp4", true},
        {"a/clip.mp4", true},                                         // short names never stop the walk
        {"a/x_F_y.mp4", true},
        {"a/2018-03-01-09h-00m-00s_R_normal.mp4", false},             // rear channel of a listed front
        {"Folder_R_x/2018-03-01-09h-00m-06s_F_normal.mp4", false},    // "_R_" in a folder path
        {"a/2018-03-01-09h-00m-07s_F_normal.MP4", true},              // extensions in any case
        {"a/2018-03-01-09h-00m-08s_F_normal.AVI", true},
        {"a/2018-03-01-09h-00m-11s_F_normal.Mp4", true},
        {"a/2018-03-01-09h-00m-12s_F_normal.aVi", true},
        {"a/2018-03-01-09h-00m-09s_F_normal.mov", false},
        {"a/2018-03-01-09h-00m-10s_F_normal.mp4.txt", false},
        {"a/2018-03-01-09h-00m-13s_F_normal.MP4.TXT", false},
        {"a/2018-03-01-09h-00m-14s_F_normalmp4", false},
    };
    QStringList expected;
    for (const auto &c : cases) {
        makeFile(path(QString("card/") + c.file));
        if (c.listed)
            expected << QFileInfo(c.file).fileName();
    }
    service.add(path("card"));
    QStringList got = listed();
    got.sort();
    // Both sides are sorted by name, because this test is about which files are taken in and not
    // about their order.
    expected.sort();
    EXPECT_EQ(got, expected);
}

// What a card holds, and what the list shows of it: each listed file name with its channel count.
TEST_F(MediaListServiceTest, FrontAndRearFilesMakeOneRecordingAndARearAloneIsListedOnItsOwn)
{
    using Listed = std::pair<QString, int64_t>;
    // Pairing needs names that match apart from F and R, including the case of the extension, in
    // the same folder.
    const QString front = "2018-03-01-09h-00m-00s_F_normal";
    const QString rear = "2018-03-01-09h-00m-00s_R_normal";
    // Expected entries stand in sorted order, with "." before "_", so a plain name precedes its
    // repaired copy. In the row with a repaired rear and a healthy front, three files make one
    // entry: with the front beside them, neither rear copy is listed on its own.
    const struct {
        const char *label;
        QStringList files;
        QList<Listed> listed;
    } cases[] = {
        {"pair", {front + ".mp4", rear + ".mp4"}, {{front + ".mp4", 2}}},
        {"upper-case pair", {front + ".MP4", rear + ".MP4"}, {{front + ".MP4", 2}}},
        {"upper-case AVI pair", {front + ".AVI", rear + ".AVI"}, {{front + ".AVI", 2}}},
        {"front alone", {front + ".mp4"}, {{front + ".mp4", 1}}},
        {"rear alone", {rear + ".mp4"}, {{rear + ".mp4", 1}}},
        {"upper-case rear alone", {rear + ".MP4"}, {{rear + ".MP4", 1}}},
        {"rear alone in its folder", {"x/" + front + ".mp4", "y/" + rear + ".mp4"},
         {{front + ".mp4", 1}, {rear + ".mp4", 1}}},
        {"front and rear spelt differently stay two recordings", {front + ".mp4", rear + ".MP4"},
         {{front + ".mp4", 1}, {rear + ".MP4", 1}}},
        // A repaired copy keeps its channel's place in the pair: both repaired, one repaired and
        // the other healthy, either way round.
        {"both channels repaired", {front + ".mp4", rear + ".mp4", front + "_repaired.mp4", rear + "_repaired.mp4"},
         {{front + ".mp4", 2}, {front + "_repaired.mp4", 2}}},
        {"front repaired, rear healthy", {front + ".mp4", rear + ".mp4", front + "_repaired.mp4"},
         {{front + ".mp4", 2}, {front + "_repaired.mp4", 2}}},
        {"rear repaired, front healthy", {front + ".mp4", rear + ".mp4", rear + "_repaired.mp4"},
         {{front + ".mp4", 2}}},
        {"repaired rear alone", {rear + "_repaired.mp4"}, {{rear + "_repaired.mp4", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The rows reuse the same names, so each gets a fresh folder and a fresh service;
        // otherwise files from one row would pair up with those of the next.
        QTemporaryDir card;
        ASSERT_TRUE(card.isValid());
        for (const QString &file : c.files)
            makeFile(card.filePath(file));
        MediaListService list;
        list.add(card.path());
        QList<Listed> got;
        for (const Media &media : list.mediaList())
            got << Listed{media.url().fileName(), media.channels()};
        // Pairs compare by name first and channel count second, which matches the order of the
        // table.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.listed);
    }
}

TEST_F(MediaListServiceTest, ARearAloneReadsLikeAFrontAndOpensOnItsOwnFile)
{
    // 2000 bytes are 1.95 units of 1024, shown as 2Kb below.
    makeFile(path("card/2018-03-01-09h-00m-00s_R_event.mp4"), 2000);
    makeFile(path("card/2018-03-01-08h-00m-00s_F_event.mp4"));
    service.add(path("card"));
    ASSERT_EQ(listed(), (QStringList{"2018-03-01-08h-00m-00s_F_event.mp4", "2018-03-01-09h-00m-00s_R_event.mp4"}));
    const Media &media = service.mediaList().last();
    EXPECT_EQ(media.type(), MediaType::event);
    EXPECT_EQ(media.channels(), 1);
    EXPECT_EQ(media.dateString(), "2018-03-01");
    EXPECT_EQ(media.timeString(), "09:00:00");
    EXPECT_EQ(media.sizeString(), "2Kb");

    // Playback opens the unit's own file as its only channel.
    RecFileManager catalogue;
    // Takes the text exactly as the list hands it out, so this covers the step from a list entry
    // to playback.
    const RecFileUnitPtr unit = catalogue.ParserFileName(media.urlString());
    // The path comes back as URL text here, hence the conversion to a local file.
    EXPECT_EQ(QUrl(unit->filePath()).toLocalFile(), path("card/2018-03-01-09h-00m-00s_R_event.mp4"));
    EXPECT_TRUE(unit->subfilePath().isNull());
    EXPECT_EQ(unit->channelCount(), 1);

    // A rear on its own obeys the type filter like a front: hidden under always, back under event.
    service.setType(MediaType::always);
    EXPECT_TRUE(listed().isEmpty());
    service.setType(MediaType::event);
    EXPECT_EQ(listed().size(), 2);
}

TEST_F(MediaListServiceTest, ANameInTheSkippedHourTakesItsPlaceByItsNameTime)
{
    // 02:30 on the night Paris moves from 02:00 to 03:00 is 01:30 UTC, 03:30 on the clocks after.
    const ScopedTimeZone zone("Europe/Paris");
    for (const char *name : {"2018-03-25-04h-00m-00s_F_normal.mp4", "2018-03-25-02h-30m-00s_F_normal.mp4",
                             "2018-03-25-01h-00m-00s_F_normal.mp4"})
        makeFile(path(QString("card/") + name));
    service.add(path("card"));
    EXPECT_EQ(listed(), (QStringList{"2018-03-25-01h-00m-00s_F_normal.mp4", "2018-03-25-02h-30m-00s_F_normal.mp4",
                                     "2018-03-25-04h-00m-00s_F_normal.mp4"}));
    const Media &skipped = service.mediaList()[1];
    // The moment is 01:30 UTC, while the time string shows it on the Paris clock, two hours ahead
    // after the change, and so differs from the 02:30 in the name.
    EXPECT_EQ(skipped.date(), QDateTime(QDate(2018, 3, 25), QTime(1, 30), Qt::UTC));
    EXPECT_EQ(skipped.dateString(), "2018-03-25");
    EXPECT_EQ(skipped.timeString(), "03:30:00");
}

// A camera's clock runs on through the night the clocks skip an hour: its names keep their order
// although 02:30 and 03:30 (and 02:45 and 03:00) are the same or reversed moments.
TEST_F(MediaListServiceTest, NamesAroundTheSkippedHourKeepTheCamerasOrder)
{
    // Set before any file is taken in, since the times in names are read as local time.
    const ScopedTimeZone zone("Europe/Paris");
    // As moments, 02:45 is 01:45 UTC and 03:00 is 01:00 UTC. Sorting by moment would put the 03:00
    // recording before the 02:30 one, so the order has to come from the time as written in the
    // name.
    const QStringList inOrder = {"2018-03-25-01h-30m-00s_F_normal.mp4", "2018-03-25-02h-30m-00s_F_normal.mp4",
                                 "2018-03-25-02h-45m-00s_F_normal.mp4", "2018-03-25-03h-00m-00s_F_normal.mp4",
                                 "2018-03-25-03h-30m-00s_F_normal.mp4"};
    // Taken in one by one, latest first, and then all at once from a folder.
    for (int i = inOrder.size() - 1; i >= 0; --i) {
        // Going backwards, each new file belongs in front of those already listed.
        makeFile(path("one/" + inOrder[i]));
        service.add(path("one/" + inOrder[i]));
    }
    EXPECT_EQ(listed(), inOrder);

    // A second service, so that the walk starts from an empty list.
    MediaListService folder;
    for (const QString &name : inOrder)
        makeFile(path("card/" + name));
    folder.add(path("card"));
    QStringList names;
    for (const Media &media : folder.mediaList())
        names << media.url().fileName();
    EXPECT_EQ(names, inOrder);
}

// What a walk finds comes in batches (the window's scan); each joins the list in its place, once.
TEST_F(MediaListServiceTest, BatchesTakenInMergeIntoTheList)
{
    for (const char *name : {"2018-03-01-09h-00m-00s_F_normal.mp4", "2018-03-01-10h-00m-00s_F_event.mp4",
                             "2018-03-01-11h-00m-00s_F_normal.mp4", "2018-03-01-12h-00m-00s_F_normal.mp4"})
        makeFile(path(QString("card/") + name));
    // Builds an entry straight from a file, without the service searching for it.
    const auto media = [&](const char *name) { return Media(QUrl::fromLocalFile(path(QString("card/") + name))); };
    service.takeIn({media("2018-03-01-11h-00m-00s_F_normal.mp4"), media("2018-03-01-09h-00m-00s_F_normal.mp4")});
    // The second batch has an entry for the end, one for the middle and one that is already
    // listed.
    service.takeIn({media("2018-03-01-12h-00m-00s_F_normal.mp4"), media("2018-03-01-10h-00m-00s_F_event.mp4"),
                    media("2018-03-01-09h-00m-00s_F_normal.mp4")});
    EXPECT_EQ(listed(), (QStringList{"2018-03-01-09h-00m-00s_F_normal.mp4", "2018-03-01-10h-00m-00s_F_event.mp4",
                                     "2018-03-01-11h-00m-00s_F_normal.mp4", "2018-03-01-12h-00m-00s_F_normal.mp4"}));
    EXPECT_EQ(recorder.changes, 2);
    // A batch of recordings known already changes nothing.
    service.takeIn({media("2018-03-01-10h-00m-00s_F_event.mp4")});
    EXPECT_EQ(recorder.changes, 2);
    // Three batches give three notices, the last one included although it brought nothing new.
    EXPECT_EQ(recorder.updates, (QList<bool>{true, true, true}));

    // Another order holds for later batches too, and time order comes back without one.
    service.setOrder([](const Media &a, const Media &b) { return a.wallTime() > b.wallTime(); });
    // 10:30 belongs between 11:00 and 10:00 in the descending order, so simply appending it would
    // show up here.
    makeFile(path("card/2018-03-01-10h-30m-00s_F_normal.mp4"));
    service.takeIn({media("2018-03-01-10h-30m-00s_F_normal.mp4")});
    EXPECT_EQ(listed(), (QStringList{"2018-03-01-12h-00m-00s_F_normal.mp4", "2018-03-01-11h-00m-00s_F_normal.mp4",
                                     "2018-03-01-10h-30m-00s_F_normal.mp4", "2018-03-01-10h-00m-00s_F_event.mp4",
                                     "2018-03-01-09h-00m-00s_F_normal.mp4"}));
    // Changing the type rebuilds the list, and the chosen order has to survive that.
    service.setType(MediaType::always);
    EXPECT_EQ(listed().first(), "2018-03-01-12h-00m-00s_F_normal.mp4");
    // An empty function restores time order. The type is still always, so the event recording from
    // 10:00 stays hidden.
    service.setOrder({});
    EXPECT_EQ(listed(), (QStringList{"2018-03-01-09h-00m-00s_F_normal.mp4", "2018-03-01-10h-30m-00s_F_normal.mp4",
                                     "2018-03-01-11h-00m-00s_F_normal.mp4", "2018-03-01-12h-00m-00s_F_normal.mp4"}));
}

TEST_F(MediaListServiceTest, AFileUrlTextOrASingleFileIsTakenIn)
{
    makeFile(path("NO NAME/2018-03-01-09h-00m-00s_F_normal.mp4"));
    makeFile(path("NO NAME/2018-03-01-09h-00m-00s_R_normal.mp4"));
    makeFile(path("other/2018-03-01-10h-00m-00s_F_event.mp4"));
    // The encoded form writes the space as %20, which has to be decoded before the folder can be
    // found on disk.
    service.add(QUrl::fromLocalFile(path("NO NAME")).toString(QUrl::FullyEncoded));
    service.add(path("other/2018-03-01-10h-00m-00s_F_event.mp4"));
    ASSERT_EQ(listed(), (QStringList{"2018-03-01-09h-00m-00s_F_normal.mp4", "2018-03-01-10h-00m-00s_F_event.mp4"}));
    EXPECT_EQ(service.mediaList().first().channels(), 2);
    // The entry's own URL text is encoded again.
    EXPECT_TRUE(service.mediaList().first().urlString().contains("NO%20NAME"));
}

TEST_F(MediaListServiceTest, AFolderLinkBackUpTheTreeEndsTheWalk)
{
    makeFile(path("card/2018-03-01-09h-00m-00s_F_normal.mp4"));
    // The link points to the folder that contains it, so a walk that followed it blindly would go
    // round without end, through card/loop/loop and on.
    ASSERT_TRUE(QFile::link(path("card"), path("card/loop")));
    service.add(path("card"));
    // The recording can also be reached through the link, yet it is listed once.
    EXPECT_EQ(listed(), QStringList{"2018-03-01-09h-00m-00s_F_normal.mp4"});
}

TEST(MediaTest, SizeTextBoundaries)
{
    // A size moves to the next unit only above 1024 of the current one: 1024 bytes stay in B, 1025
    // become 1Kb. On exact halves, 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. Gb is the largest
    // unit, so 5 x 2^40 bytes read 5120Gb.
    const struct {
        int64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0B"},
        {1024, "1024B"},
        {1025, "1Kb"},
        {1536, "2Kb"},           // "%.0f" rounds half to even
        {2560, "2Kb"},
        {3584, "4Kb"},
        {1048576, "1024Kb"},
        {1048577, "1Mb"},
        {1073741824, "1024Mb"},
        {1073741825, "1Gb"},
        {int64_t(5) << 40, "5120Gb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Media::sizeText(c.bytes), c.text) << c.bytes;
}

TEST(DataSize, IsInUnitsOf1024InTheLanguagesForm)
{
    // One decimal is shown below ten and none from there on, judged after rounding: 9.96 MB reads
    // 10 MB, not 10.0. 751 * 1024 + 300 bytes are about 751.3 kB and read 751. The locale sets the
    // decimal sign, the digit grouping and the unit names.
    const struct {
        int64_t bytes;
        const char *locale;
        const char *text;
    } cases[] = {
        {0, "en_US", "0 bytes"},
        {1023, "en_US", "1,023 bytes"},
        {1024, "en_US", "1.0 kB"},
        {751 * 1024 + 300, "en_US", "751 kB"},
        {int64_t(3.1 * 1048576), "en_US", "3.1 MB"},
        {int64_t(9.96 * 1048576), "en_US", "10 MB"},
        {int64_t(1.5 * 1073741824), "en_US", "1.5 GB"},
        {751 * 1024 + 300, "fr_FR", "751 ko"},
        {int64_t(3.1 * 1048576), "fr_FR", "3,1 Mo"},
        {int64_t(3.1 * 1048576), "ko_KR", "3.1 MB"},
        {512, "ko_KR", "512 바이트"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(displaySize(c.bytes, QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.text))
            << c.bytes << " " << c.locale;
}

TEST(MediaTest, SizeStringReadsTheFileOrIsNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Exactly 1048576 bytes is still not above the limit for Mb, so the text is 1024Kb.
    makeFile(dir.filePath("2018-03-01-09h-00m-00s_F_normal.mp4"), 1048576);
    const Media media(QUrl::fromLocalFile(dir.filePath("2018-03-01-09h-00m-00s_F_normal.mp4")));
    EXPECT_EQ(media.sizeString(), "1024Kb");
    // This file is never created: its date still comes from the name, but there is no size, and
    // the channel count is 1.
    const Media gone(QUrl::fromLocalFile(dir.filePath("2018-03-01-09h-00m-01s_F_normal.mp4")));
    EXPECT_TRUE(gone.sizeString().isNull());
    EXPECT_EQ(gone.dateString(), "2018-03-01");
    EXPECT_EQ(gone.channels(), 1);
    // Neither a name with a date nor a file to ask, so both strings are null.
    const Media goneUndated(QUrl::fromLocalFile(dir.filePath("clip.mp4")));
    EXPECT_TRUE(goneUndated.dateString().isNull());
    EXPECT_TRUE(goneUndated.timeString().isNull());
}

TEST(MediaTest, DateComesFromTheFileWhenTheNameHasNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two seconds of room on either side, as a file system may store times more coarsely than the
    // clock gives them.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // None of these names yields a full date and time: two have no date, one has month 13 and one
    // lacks the time of day.
    for (const char *name : {"clip.mp4", "clip_F.mp4", "2018-13-01-09h-00m-00s_F_normal.mp4", "2018-03-01_F_normal.mp4"}) {
        SCOPED_TRACE(name);
        makeFile(dir.filePath(name));
        const Media media(QUrl::fromLocalFile(dir.filePath(name)));
        const QDateTime date = media.date();
        ASSERT_TRUE(date.isValid());
        EXPECT_GE(date, before);
        EXPECT_LE(date, QDateTime::currentDateTime().addSecs(2));
        // Date and time text have to come from the same fallback moment as date().
        EXPECT_EQ(media.dateString(), date.toString("yyyy-MM-dd"));
        EXPECT_EQ(media.timeString(), date.toString("HH:mm:ss"));
    }
}

TEST(MediaTest, HourTwentyFourIsNotADateForTheList)
{
    // The list reads the hour as 00-23 and falls back to the file's own time.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is created now, so the fallback gives today's date and not the one in the name.
    makeFile(dir.filePath("2018-03-01-24h-00m-00s_F_normal.mp4"));
    const Media media(QUrl::fromLocalFile(dir.filePath("2018-03-01-24h-00m-00s_F_normal.mp4")));
    EXPECT_NE(media.dateString(), "2018-03-01");
}

}  // namespace
