/*
 * Runs ArchiveImport::run on a copy of a sample card and checks the archive folder it leaves
 * behind. SetUp copies eight files into a temporary folder, and card(), root() and names are what
 * the tests build on; the archive folder itself is first made by a test or by the import. The
 * tests cover a repeated import, a name clash, an import stopped half-way, an untouched card and
 * the index built along the way. Without the sample card named by TANDEM_SAMPLE_CARD, SetUp fails
 * and no test body runs.
 */
#include "ArchiveFolder.h"
#include "ArchiveImport.h"
#include "ArchiveIndex.h"
#include "FakeMounts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Three recordings of the sample card, both channels where they have two, copied into a folder
// the test may spoil; the archive beside it.
class ArchiveImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        const QDir record(qEnvironmentVariable("TANDEM_SAMPLE_CARD") + "/Record");
        ASSERT_TRUE(record.exists()) << "TANDEM_SAMPLE_CARD has no Record folder";
        QDir().mkpath(card());
        for (const QString &name : record.entryList({"2018-03-01-09h-05m-*_?_normal.mp4", "*_event.mp4"}, QDir::Files)) {
            ASSERT_TRUE(QFile::copy(record.filePath(name), QDir(card()).filePath(name)));
            names.append(name);
        }
        // The tests count on exactly eight files: 8 copied, 7 plus a conflict, fewer than 8 after
        // a stop. A card with other contents stops here instead of failing later with puzzling
        // numbers.
        ASSERT_EQ(names.size(), 8);
    }

    QString card() const { return _dir.filePath("card/Record"); }
    QString root() const { return _dir.filePath("archive"); }
    // The day folder is fixed, so it fits the names SetUp takes as long as they all date from
    // 2018-03-01.
    QString filed(const QString &name) const { return QDir(root()).filePath("2018/03/01/" + name); }

    // Every file in the archive but the index, hidden ones included, so a stray temporary file shows.
    QStringList archiveFiles() const
    {
        QStringList files;
        // QDirIterator passes over hidden files unless asked for them, and gives no set order,
        // hence the flag here and the sort below.
        QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(root()).relativeFilePath(it.next());
            if (!path.startsWith(".tandem-index"))
                files.append(path);
        }
        files.sort();
        return files;
    }

    QStringList expectedFiles() const
    {
        QStringList files;
        for (const QString &name : names)
            files.append("2018/03/01/" + name);
        files.sort();
        return files;
    }

    QTemporaryDir _dir;
    QStringList names;
};

TEST_F(ArchiveImportTest, ASecondImportCopiesNothing)
{
    const ArchiveImportResult first = ArchiveImport::run(card(), root());
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.copied, 8);
    EXPECT_EQ(archiveFiles(), expectedFiles());
    for (const QString &name : names)
        EXPECT_EQ(FakeMounts::readFile(filed(name)), FakeMounts::readFile(QDir(card()).filePath(name))) << name.toStdString();
    // Eight files but four index entries: the channels of one recording are filed separately and
    // indexed together.
    EXPECT_EQ(first.index.added, 4);

    const ArchiveImportResult second = ArchiveImport::run(card(), root());
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.copied, 0);
    EXPECT_EQ(second.skipped, 8);
    EXPECT_TRUE(second.conflicts.isEmpty());
    EXPECT_EQ(second.index.added + second.index.updated, 0);
}

TEST_F(ArchiveImportTest, AFileOfTheSameNameButOtherBytesIsLeftAloneAndReported)
{
    const QString name = names.first();
    QDir().mkpath(QFileInfo(filed(name)).path());
    QByteArray other = FakeMounts::readFile(QDir(card()).filePath(name));
    // XOR with 0x55 flips four bits of the middle byte, so it differs whatever it was, while the
    // size stays the same: comparing sizes would not show the clash.
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
    FakeMounts::writeFile(filed(name), other);

    const ArchiveImportResult result = ArchiveImport::run(card(), root());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.conflicts, QStringList{"2018/03/01/" + name});
    EXPECT_EQ(result.copied, 7);
    EXPECT_EQ(FakeMounts::readFile(filed(name)), other);
}

// A card pulled out half-way through a file (its end cut off as it is read), a Cancel: no partial
// file is left, and the next import files the rest.
TEST_F(ArchiveImportTest, AStoppedImportLeavesNoPartialFileAndTheNextCompletes)
{
    enum class Stop { pulledCard, cancel };
    // Both rounds share one fixture, so each begins by removing the archive and has the card whole
    // again before its second import.
    for (const Stop stop : {Stop::pulledCard, Stop::cancel}) {
        SCOPED_TRACE(stop == Stop::pulledCard ? "pulled card" : "cancel");
        QDir(root()).removeRecursively();
        std::atomic<bool> cancel{false};
        // The largest file is cut once a first piece of it has been read (the card is gone: reads
        // come back short); the sample is put back afterwards.
        const QString victim = QDir(card()).filePath("2018-03-01-09h-05m-30s_F_normal.mp4");
        const QByteArray whole = FakeMounts::readFile(victim);
        ASSERT_GT(whole.size(), 1 << 20) << "the file must take several pieces to copy";
        bool struck = false;
        const auto progress = [&](const ArchiveImportProgress &p) {
            // Strikes once, and after some bytes of the victim are through; at zero bytes nothing
            // of it would have been copied yet.
            if (struck || p.file != victim || p.bytesDone == 0)
                return;
            struck = true;
            if (stop == Stop::cancel) {
                cancel.store(true);
                return;
            }
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.resize(0);
        };
        const ArchiveImportResult broken = ArchiveImport::run(card(), root(), &cancel, progress);
        // Had the callback not fired, the import would have run undisturbed and the checks below
        // would mean nothing.
        EXPECT_TRUE(struck);
        if (stop == Stop::pulledCard) {
            EXPECT_FALSE(broken.ok);
            EXPECT_TRUE(broken.error.contains("was the card removed?")) << broken.error.toStdString();
        } else {
            EXPECT_TRUE(broken.cancelled);
        }
        const QStringList partial = archiveFiles();
        for (const QString &path : partial) {
            EXPECT_FALSE(path.endsWith(".tandem-part")) << path.toStdString();
            EXPECT_EQ(FakeMounts::readFile(QDir(root()).filePath(path)),
                      FakeMounts::readFile(QDir(card()).filePath(QFileInfo(path).fileName())))
                << path.toStdString();
        }
        EXPECT_LT(partial.size(), 8);

        FakeMounts::writeFile(victim, whole);
        // The same flag goes into the next run, which would otherwise begin cancelled.
        cancel.store(false);
        const ArchiveImportResult next = ArchiveImport::run(card(), root(), &cancel);
        ASSERT_TRUE(next.ok) << next.error.toStdString();
        EXPECT_EQ(next.copied + next.skipped, 8);
        // What the stopped run had filed is skipped, not copied again: with 3 files filed, 3 are
        // skipped and 5 copied.
        EXPECT_EQ(next.skipped, partial.size());
        EXPECT_EQ(archiveFiles(), expectedFiles());
    }
}

TEST_F(ArchiveImportTest, TheCardIsOnlyRead)
{
    QMap<QString, QDateTime> before;
    // Folders are listed along with files: creating or deleting a file changes its folder's time,
    // so even a temporary file that came and went in Record can show.
    QDirIterator it(_dir.filePath("card"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        before.insert(path, QFileInfo(path).lastModified());
    }
    // Here the import gets the folder above Record, where the other tests pass Record itself.
    ASSERT_TRUE(ArchiveImport::run(_dir.filePath("card"), root()).ok);
    QMap<QString, QDateTime> after;
    QDirIterator again(_dir.filePath("card"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (again.hasNext()) {
        const QString path = again.next();
        after.insert(path, QFileInfo(path).lastModified());
    }
    EXPECT_EQ(after, before);
}

TEST_F(ArchiveImportTest, TheIndexFindsTheFiledRecordings)
{
    ASSERT_TRUE(ArchiveImport::run(card(), root()).ok);
    ArchiveIndex index;
    ASSERT_TRUE(index.open(archive::indexFile(root())));
    ArchiveQuery query;
    query.event = "jolt";
    const QVector<ArchiveMoment> jolts = index.find(query);
    ASSERT_EQ(jolts.size(), 1);
    EXPECT_EQ(jolts[0].path, "2018/03/01/2018-03-01-09h-06m-00s_F_event.mp4");
    EXPECT_NEAR(jolts[0].offset, 2.5, 0.2);
    ASSERT_EQ(index.trips().size(), 1);
    EXPECT_EQ(index.trips()[0].paths.size(), 4);
    // The archive keeps the hashes the import worked out.
    const QFileInfo front(filed("2018-03-01-09h-06m-00s_F_event.mp4"));
    // The hash is looked up by path, size and modification time, so the size and time come from
    // the filed copy.
    EXPECT_EQ(index.fileHash("2018/03/01/" + front.fileName(), front.size(), front.lastModified().toMSecsSinceEpoch()),
              ArchiveImport::sha256(front.filePath()));
}

}  // namespace
