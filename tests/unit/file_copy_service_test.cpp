/*
 * Runs FileCopyService on real files in temporary folders and checks both the counts it returns
 * and what is left in the destination. A test writes its recordings, lets channelFiles() turn
 * front file URLs into the full list of files, or lists them itself, and hands that list to
 * copyFiles(). The CopyResult holds, in order, the files copied, those skipped because the name
 * was taken, and those that failed. Some tests also pass a callback that gets the source path and
 * the bytes written so far, and use it to change files while the copy is running.
 */
#include "FakeMounts.h"
#include "FileCopyService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A source folder standing for a camera card and an empty destination folder.
class Folders
{
public:
    QString source(const QString &name) const { return _source.filePath(name); }
    QString destination() const { return _destination.path(); }

    // Writes the file and returns its URL. Rear files are made with the same call and the URL
    // dropped, so that channelFiles() has to find them by itself.
    QUrl recording(const QString &name, const QByteArray &bytes)
    {
        FakeMounts::writeFile(source(name), bytes);
        return QUrl::fromLocalFile(source(name));
    }

    // Every entry of the destination, hidden ones included, so a stray temporary file shows.
    QStringList destinationEntries() const
    {
        return QDir(destination()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name);
    }

    QByteArray copied(const QString &name) const { return FakeMounts::readFile(QDir(destination()).filePath(name)); }

private:
    // Both folders are deleted with this object, so it has to outlive any copy that still uses
    // them.
    QTemporaryDir _source;
    QTemporaryDir _destination;
};

// Keeps the order of the list, so comparing the names also checks the order in which files will be
// copied.
QStringList fileNames(const QList<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls)
        names << url.fileName();
    return names;
}

// In name order these run front 1, rear 1, front 2, rear 2. That is also the order expected of
// channelFiles(), so one list serves for both the file list and the sorted destination.
const QString kFront1 = "2018-03-01-09h-05m-30s_F_normal.mp4";
const QString kRear1 = "2018-03-01-09h-05m-30s_R_normal.mp4";
const QString kFront2 = "2018-03-01-09h-06m-30s_F_event.mp4";
const QString kRear2 = "2018-03-01-09h-06m-30s_R_event.mp4";

TEST(FileCopyService, CopiesBothChannelFilesOfEveryRecordingUnderTheirNames)
{
    Folders folders;
    const QUrl first = folders.recording(kFront1, "front one");
    folders.recording(kRear1, "rear one");
    const QUrl second = folders.recording(kFront2, "front two");
    folders.recording(kRear2, "rear two");

    const QList<QUrl> files = FileCopyService::channelFiles(QList<QUrl>{first, second});
    EXPECT_EQ(fileNames(files), (QStringList{kFront1, kRear1, kFront2, kRear2}));

    EXPECT_EQ(FileCopyService::copyFiles(files, folders.destination()), (CopyResult{4, 0, 0}));
    EXPECT_EQ(folders.destinationEntries(), (QStringList{kFront1, kRear1, kFront2, kRear2}));
    EXPECT_EQ(folders.copied(kRear2), "rear two");
}

TEST(FileCopyService, CopyingAgainCopiesNothingAndReplacesNothing)
{
    Folders folders;
    const QUrl front = folders.recording(kFront1, "front");
    folders.recording(kRear1, "rear");
    const QList<QUrl> files = FileCopyService::channelFiles(front);
    ASSERT_EQ(FileCopyService::copyFiles(files, folders.destination()), (CopyResult{2, 0, 0}));
    // The copied rear file gets other content here, so a second copy that replaced it would show
    // in the bytes and not only in the counts.
    FakeMounts::writeFile(QDir(folders.destination()).filePath(kRear1), "the user's own file");

    EXPECT_EQ(FileCopyService::copyFiles(files, folders.destination()), (CopyResult{0, 2, 0}));
    EXPECT_EQ(folders.copied(kRear1), "the user's own file");
    EXPECT_EQ(folders.destinationEntries(), (QStringList{kFront1, kRear1}));
}

TEST(FileCopyService, ListsTheRearFileOnlyWhenItExists)
{
    struct Case {
        QString front;
        QString rear;  // made beside the front file when not empty
        QStringList expected;
    };
    const Case cases[] = {
        {kFront1, "", {kFront1}},
        {kFront1, kRear1, {kFront1, kRear1}},
        // A file without the channel mark is its own only file, listed once.
        {"clip.mp4", "", {"clip.mp4"}},
        // Only the name carries the mark; the rear file lies beside the front one.
        {"trip_F_folder/" + kFront1, "trip_F_folder/" + kRear1, {kFront1, kRear1}},
    };
    for (const Case &c : cases) {
        // A fresh folder for each row keeps a rear file made for one row from being found by
        // another, as the front name repeats.
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("trip_F_folder"));
        FakeMounts::writeFile(dir.filePath(c.front), "front");
        if (!c.rear.isEmpty())
            FakeMounts::writeFile(dir.filePath(c.rear), "rear");
        const QList<QUrl> files = FileCopyService::channelFiles(QUrl::fromLocalFile(dir.filePath(c.front)));
        EXPECT_EQ(fileNames(files), c.expected) << qPrintable(c.front);
        // Names alone would not show the folder. For the front file in trip_F_folder, a mark
        // swapped in the whole path would point into trip_R_folder, so the full path is compared.
        if (files.size() == 2) {
            EXPECT_EQ(files[1].toLocalFile(), dir.filePath(c.rear));
        }
    }
}

TEST(FileCopyService, OneChannelRecordingCopiesOneFile)
{
    Folders folders;
    const QUrl front = folders.recording(kFront1, "front only");
    const QList<QUrl> files = FileCopyService::channelFiles(front);
    EXPECT_EQ(FileCopyService::copyFiles(files, folders.destination()), (CopyResult{1, 0, 0}));
    EXPECT_EQ(folders.destinationEntries(), QStringList{kFront1});
}

// The card pulled out while a file is read: the source ends early and the copy is thrown away.
TEST(FileCopyService, SourceThatShrinksMidCopyLeavesNoPartialFile)
{
    Folders folders;
    // 3 << 20 is 3 MiB, large enough that the callback is reached with the file only partly read.
    const QUrl first = folders.recording(kFront1, QByteArray(3 << 20, 'f'));
    const QUrl second = folders.recording(kFront2, "whole");
    int pieces = 0;
    // Cutting the source to nothing waits until some bytes are written, so the copy has begun and
    // the next read meets the end too early.
    const auto pullOut = [&](const QString &source, qint64 written) {
        ++pieces;
        if (source == first.toLocalFile() && written > 0)
            QFile::resize(source, 0);
    };

    // The first file counts as failed and the second is still copied: one failure does not stop
    // the rest.
    EXPECT_EQ(FileCopyService::copyFiles({first, second}, folders.destination(), pullOut), (CopyResult{1, 0, 1}));
    EXPECT_GE(pieces, 2);
    EXPECT_EQ(folders.destinationEntries(), QStringList{kFront2});
}

TEST(FileCopyService, SourceGoneBeforeItsTurnLeavesNoFile)
{
    Folders folders;
    const QUrl first = folders.recording(kFront1, "first");
    const QUrl second = folders.recording(kFront2, "second");
    // Runs while the first file is being copied, before the second is reached. Further calls find
    // nothing to remove and do no harm.
    const auto removeSecond = [&](const QString &, qint64) { QFile::remove(second.toLocalFile()); };

    EXPECT_EQ(FileCopyService::copyFiles({first, second}, folders.destination(), removeSecond), (CopyResult{1, 0, 1}));
    EXPECT_EQ(folders.destinationEntries(), QStringList{kFront1});
}

// A file of the same name that appears while the copy is written is kept, not replaced.
TEST(FileCopyService, NameTakenDuringTheCopyIsNotReplaced)
{
    Folders folders;
    const QUrl front = folders.recording(kFront1, QByteArray(2 << 20, 'f'));
    const QString target = QDir(folders.destination()).filePath(kFront1);
    // The target name is free when the copy starts and is taken from within it. The check for an
    // existing file makes the write happen once, however often the callback runs.
    const auto takeName = [&](const QString &, qint64) {
        if (!QFile::exists(target))
            FakeMounts::writeFile(target, "arrived meanwhile");
    };

    // Counted as skipped, not as failed, just like a name that was taken before the copy began.
    EXPECT_EQ(FileCopyService::copyFiles({front}, folders.destination(), takeName), (CopyResult{0, 1, 0}));
    EXPECT_EQ(folders.copied(kFront1), "arrived meanwhile");
    EXPECT_EQ(folders.destinationEntries(), QStringList{kFront1});
}

TEST(FileCopyService, MissingDestinationFailsEveryFile)
{
    Folders folders;
    const QUrl front = folders.recording(kFront1, "front");
    folders.recording(kRear1, "rear");
    // This folder is never made. Both files must fail, and the copy must not create the folder on
    // its own.
    const QString missing = QDir(folders.destination()).filePath("gone");

    EXPECT_EQ(FileCopyService::copyFiles(FileCopyService::channelFiles(front), missing), (CopyResult{0, 0, 2}));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(FileCopyService, KeepsTheModificationTime)
{
    Folders folders;
    const QUrl front = folders.recording(kFront1, "front");
    // A time long past, so a copy stamped with the current time cannot match. Whole seconds and
    // UTC keep the comparison free of rounding and of the local time zone.
    const QDateTime recorded(QDate(2018, 3, 1), QTime(9, 5, 30), Qt::UTC);
    {
        // The block closes the file, so the new time is in place before the copy reads it.
        QFile file(front.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(recorded, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(FileCopyService::copyFiles({front}, folders.destination()), (CopyResult{1, 0, 0}));
    EXPECT_EQ(QFileInfo(QDir(folders.destination()).filePath(kFront1)).lastModified().toUTC(), recorded);
}

TEST(FileCopyService, CopiesInTheBackground)
{
    testApplication();
    Folders folders;
    const QUrl front = folders.recording(kFront1, "front");
    folders.recording(kRear1, "rear");

    QFuture<CopyResult> copy = FileCopyService::copyFilesInBackground(FileCopyService::channelFiles(front),
                                                                      folders.destination());
    // result() blocks until the background copy has finished, so the destination is listed only
    // after the last file is written.
    EXPECT_EQ(copy.result(), (CopyResult{2, 0, 0}));
    EXPECT_EQ(folders.destinationEntries(), (QStringList{kFront1, kRear1}));
}

}  // namespace
